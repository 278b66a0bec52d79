/*
 * Chooses one child by weighted draw and plays it until the next reset. The constructor scales
 * weights to probabilities, reset draws a node and resets it, and evaluate runs that node alone,
 * so the others stand still. While current_ is null, before a first draw or with no positive
 * probability, evaluate stacks an empty pose. Traversal, cloning and destruction cover every
 * entry, not just the chosen one.
 */
#include "anim/node/random_container_node.h"

#include <new>

#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "math/random/random.h"

namespace anim {

RandomContainerNode::RandomContainerNode(const Entry* entries, std::uint32_t count) {
  if (count == 0) return;
  entries_ = new (std::nothrow) Entry[count];
  if (!entries_) {
    // The nodes were handed over, so they are freed when there is no array to hold them.
    for (std::uint32_t i = 0; i < count; ++i) delete entries[i].node;
    return;
  }
  count_ = count;
  float sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) sum += entries[i].probability;
  for (std::uint32_t i = 0; i < count; ++i) {
    entries_[i].node = entries[i].node;
    // Weights 1 and 3 give 0.25 and 0.75.
    entries_[i].probability = sum != 0 ? entries[i].probability / sum : 0.0f;
  }
}

RandomContainerNode::~RandomContainerNode() {
  for (std::uint32_t i = 0; i < count_; ++i) delete entries_[i].node;
  delete[] entries_;
}

std::uint32_t RandomContainerNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void RandomContainerNode::reset() {
  current_ = nullptr;
  std::uint32_t r = math::Random::next(math::Random::global());
  // r / 2^32 rounded to a float: values of r near 2^32 give exactly 1.
  float u = static_cast<float>(static_cast<double>(r) * 0x1p-32);
  for (std::uint32_t i = 0; i < count_; ++i) {
    float p = entries_[i].probability;
    // Set before the test below, so if rounding leaves u above the last p, the last entry with a
    // positive probability is taken.
    if (p > 0) current_ = entries_[i].node;
    // With 0.25 and 0.75, u = 0.6 passes the first entry, drops to 0.35 and stops at the second.
    // Testing p > 0 keeps a zero entry from winning when u is 0.
    if (p > 0 && p >= u) break;
    u -= p;
  }
  if (current_) current_->reset();
}

void RandomContainerNode::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  if (current_)
    current_->evaluate(queue, fired, dt);
  else if (queue)
    queue->pushEmpty();
}

void RandomContainerNode::accept(NodeVisitor& visitor) { visitor.visitRandomContainer(this); }

void RandomContainerNode::visitChildren(NodeVisitor& visitor, std::uint32_t order) {
  for (std::uint32_t i = 0; i < count_; ++i) visitChild(entries_[i].node, visitor, order);
}

Node* RandomContainerNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) RandomContainerNode();
  if (!copy) return nullptr;
  c.registerInstance(this, static_cast<Node*>(copy));
  copy->entries_ = count_ ? new (std::nothrow) Entry[count_] : nullptr;
  if (copy->entries_) copy->count_ = count_;
  for (std::uint32_t i = 0; i < copy->count_; ++i) {
    copy->entries_[i].node = findOrClone(entries_[i].node, c);
    copy->entries_[i].probability = entries_[i].probability;
  }
  // Looked up after the loop, once the entries' copies are registered.
  copy->current_ = current_ ? static_cast<Node*>(c.findInstance(current_)) : nullptr;
  return copy;
}

void RandomContainerNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  // Counts as met from here on, so destroyUnlessMet would skip this node if it were reached again.
  c.registerInstance(this, static_cast<Node*>(this));
  for (std::uint32_t i = 0; i < count_; ++i) destroyUnlessMet(entries_[i].node, c);
  current_ = nullptr;
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
