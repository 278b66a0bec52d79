/*
 * Stores weighted operation queues, oldest first, and replays them as a single pose. push fills a
 * fixed array that the constructor allocates once, and replay stacks the records in order, folding
 * each into the result so far. If the allocation fails, capacity_ stays 0 and push does nothing.
 */
#include "anim/node/blend_node_list.h"

#include <algorithm>
#include <new>

#include "anim/pose/pose.h"

namespace anim {

BlendNodeList::BlendNodeList(std::uint32_t capacity) {
  if (capacity == 0) return;
  records_ = new (std::nothrow) NodeBlendRecord[capacity];
  if (records_) capacity_ = capacity;
}

void BlendNodeList::undo(BlendNodeList* list) {
  // Covers capacity_, not count_: records past the count may have been used before a clear.
  for (std::uint32_t i = 0; i < list->capacity_; ++i) list->records_[i].operations = OperationQueue(0);
  list->count_ = 0;
}

BlendNodeList::~BlendNodeList() { delete[] records_; }

void BlendNodeList::clear() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    records_[i].operations.clear();
    records_[i].weight = 0;
  }
  count_ = 0;
}

void BlendNodeList::push(float weight, const OperationQueue& operations) {
  if (capacity_ == 0) return;
  if (count_ == capacity_) {
    // Full at capacity 3 with A, B, C, the shift leaves B, C and count_ 2, so D goes to record 2.
    for (std::uint32_t i = 1; i < count_; ++i) {
      records_[i - 1].weight = records_[i].weight;
      records_[i - 1].operations = records_[i].operations;
    }
    --count_;
  }
  records_[count_].weight = weight;
  records_[count_].operations = operations;
  ++count_;
}

void BlendNodeList::replay(OperationQueue& queue) const {
  if (count_ == 0) {
    queue.pushEmpty();
    return;
  }
  queue.appendQueue(records_[0].operations);
  // Three records give three queues and two blends, so one pose remains; record 0's weight is
  // unused.
  for (std::uint32_t i = 1; i < count_; ++i) {
    queue.appendQueue(records_[i].operations);
    queue.pushBlend(std::clamp(records_[i].weight, 0.0f, 1.0f), kBlend);
  }
}

}  // namespace anim
