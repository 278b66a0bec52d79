/*
 * Masks the pose its input produces, and copies or destroys the node within a context. evaluate
 * runs the input first, so the mask operation acts on the pose just stacked. A copy shares the
 * mask of the node it came from, so it must end through destroyInContext: the plain destructor
 * would delete that mask.
 */
#include "anim/node/filter_node.h"

#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

FilterNode::~FilterNode() {
  delete input_;
  delete mask_;
}

std::uint32_t FilterNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void FilterNode::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  input_->evaluate(queue, fired, dt);
  // A missing mask is passed on as null with 0 bits; without a queue only the input runs.
  if (queue) queue->pushMask(mask_ ? mask_->bytes() : nullptr, mask_ ? mask_->bitCount() : 0);
}

void FilterNode::accept(NodeVisitor& visitor) { visitor.visitFilter(this); }

Node* FilterNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) FilterNode(nullptr, mask_);
  if (!copy) return nullptr;
  c.registerInstance(this, static_cast<Node*>(copy));
  copy->input_ = findOrClone(input_, c);
  return copy;
}

void FilterNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  destroyUnlessMet(input_, c);
  // The mask is the loaded record's.
  mask_ = nullptr;
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
