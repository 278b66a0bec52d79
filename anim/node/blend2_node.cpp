/*
 * Evaluates two inputs and blends their poses by a weight read once per evaluation. Both inputs
 * run each time, even when one does not show, so their times and events keep pace. The node owns
 * its inputs and uses them unchecked, so both must be set before a reset or an evaluation.
 */
#include "anim/node/blend2_node.h"

#include <cmath>

#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

Blend2Node::Blend2Node(Node* input1, Node* input2, const Accessor<float>& weight, std::uint32_t mode)
    : input1_(input1), input2_(input2), weight_(weight), mode_(mode) {}

Blend2Node::~Blend2Node() {
  delete input1_;
  delete input2_;
}

std::uint32_t Blend2Node::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void Blend2Node::reset() {
  input1_->reset();
  input2_->reset();
}

void Blend2Node::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  float w = weight_.value();
  if (std::fabs(w) < kEdge) {
    input1_->evaluate(queue, fired, dt);
    // A null queue means no pose is queued, while time and events still advance.
    input2_->evaluate(nullptr, fired, dt);
    return;
  }
  // The shortcut holds for kBlend alone; in other modes the first input is still queued at full
  // weight.
  if (std::fabs(1 - w) < kEdge && mode_ == kBlend) {
    input1_->evaluate(nullptr, fired, dt);
    input2_->evaluate(queue, fired, dt);
    return;
  }
  input1_->evaluate(queue, fired, dt);
  input2_->evaluate(queue, fired, dt);
  // Comes after both inputs, whose poses it combines.
  if (queue) queue->pushBlend(w, mode_);
}

void Blend2Node::accept(NodeVisitor& visitor) { visitor.visitBlend2(this); }

void Blend2Node::visitChildren(NodeVisitor& visitor, std::uint32_t order) {
  visitChild(input1_, visitor, order);
  visitChild(input2_, visitor, order);
}

Node* Blend2Node::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) Blend2Node(nullptr, nullptr, cloneAccessor(weight_, c), mode_);
  if (!copy) return nullptr;
  // The inputs are cloned only after this, so a link back here finds the copy.
  c.registerInstance(this, static_cast<Node*>(copy));
  copy->input1_ = findOrClone(input1_, c);
  copy->input2_ = findOrClone(input2_, c);
  return copy;
}

void Blend2Node::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  // Marks this node as met before its inputs are visited.
  c.registerInstance(this, static_cast<Node*>(this));
  destroyUnlessMet(input1_, c);
  destroyUnlessMet(input2_, c);
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
