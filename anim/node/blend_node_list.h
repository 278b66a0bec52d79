#pragma once

#include <cstdint>

#include "anim/pose/operation_queue.h"
#include "datacompile/type/describe.h"

// Stored operation lists: the frozen poses a state machine blends away from.
namespace anim {

struct NodeBlendRecord {
  static constexpr const char* kRttiName = "anim::NodeBlendRecord";
  template <typename F>
  static void fields(F& f) {
    f(&NodeBlendRecord::weight, &NodeBlendRecord::operations);
  }
  float weight = 0;
  OperationQueue operations;
};

class BlendNodeList {
 public:
  static constexpr const char* kRttiName = "anim::BlendNodeList";
  template <typename F>
  static void fields(F& f) {
    f(&BlendNodeList::capacity_, datacompile::counted(&BlendNodeList::records_, &BlendNodeList::capacity_),
      &BlendNodeList::count_);
  }
  // Nothing is frozen in stored data.
  static bool check(const BlendNodeList& list) { return list.count_ == 0; }
  // Frees what running the loaded machine froze, in all its records.
  static void undo(BlendNodeList* list);

  explicit BlendNodeList(std::uint32_t capacity);
  BlendNodeList(const BlendNodeList&) = delete;
  ~BlendNodeList();
  BlendNodeList& operator=(const BlendNodeList&) = delete;

  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t count() const { return count_; }
  const NodeBlendRecord& record(std::uint32_t i) const { return records_[i]; }

  // Empties every record's queue.
  void clear();
  // Keeps a copy of operations; when full the oldest record is dropped.
  void push(float weight, const OperationQueue& operations);
  // Record 0's operations, then each further record's followed by a blend of
  // its weight (clamped to [0, 1]); a not-animated pose when empty.
  void replay(OperationQueue& queue) const;

 private:
  std::uint32_t capacity_ = 0;
  NodeBlendRecord* records_ = nullptr;
  std::uint32_t count_ = 0;
};

}  // namespace anim
