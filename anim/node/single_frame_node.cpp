/*
 * Contributes one sample at a fixed fraction of a clip to the operation queue, however much time
 * has passed, and copies or destroys itself through a create context that tracks instances.
 */
#include "anim/node/single_frame_node.h"

#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

std::uint32_t SingleFrameNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void SingleFrameNode::evaluate(OperationQueue* queue, FiredEvents&, float) {
  // frame_ scales the duration: a duration of 2 with a frame of 0.25 samples at 0.5. The step is 0
  // because nothing advances.
  if (queue && clip_) queue->pushSample(clip_, mapping_, clip_->duration * frame_.value(), 0);
}

void SingleFrameNode::accept(NodeVisitor& visitor) { visitor.visitSingleFrame(this); }

Node* SingleFrameNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  // A node this context has already copied yields that same copy, so one reached twice stays
  // shared.
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) SingleFrameNode(clip_, mapping_, cloneAccessor(frame_, c));
  if (!copy) return nullptr;
  c.registerInstance(this, static_cast<Node*>(copy));
  return copy;
}

void SingleFrameNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
