#include "anim/network/transition.h"

#include <algorithm>
#include <cstring>

#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend_node_list.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "datacompile/block/block.h"

namespace anim {

namespace {

char* copyText(const char* text) { return text ? datacompile::copyString(text) : nullptr; }
void freeText(char* text) {
  if (text) datacompile::freeBlock(text);
}

}  // namespace

Transition::Transition(State* target, const char* eventName, const char* conditionName, bool isAuto)
    : auto_(isAuto ? 1 : 0),
      target_(target),
      eventName_(copyText(eventName ? eventName : "")),
      conditionName_(copyText(conditionName)) {
  arm(nullptr, 0, 0);
}

Transition::~Transition() {
  freeText(eventName_);
  freeText(conditionName_);
}

void Transition::reset() {
  if (target_ && target_->node()) target_->node()->reset();
}

void Transition::arm(const FiredEvents* fired, std::uint32_t from, std::uint32_t to) {
  if (!eventName_ || !eventName_[0]) {
    armed_ = 1;
    return;
  }
  armed_ = 0;
  if (!fired) return;
  for (std::uint32_t i = from; i < to && i < fired->count(); ++i) {
    const Event* e = (*fired)[i].event;
    if (e && e->name && std::strcmp(e->name, eventName_) == 0) {
      armed_ = 1;
      return;
    }
  }
}

void Transition::copyInto(Transition& copy, datacompile::CreateContext& context) const {
  copy.armed_ = armed_;
  copy.extra_ = extra_;
  copy.target_ = findOrCloneState(target_, context);
}

Transition* Transition::clone(datacompile::CreateContext& context) {
  if (void* found = context.findInstance(this)) return static_cast<Transition*>(found);
  auto* copy = new Transition(nullptr, eventName_, conditionName_, isAuto());
  context.registerInstance(this, copy);
  copyInto(*copy, context);
  return copy;
}

void Transition::destroyInContext(datacompile::CreateContext& context) {
  context.registerInstance(this, this);
  delete this;
}

MixTransition::MixTransition(State* target, const char* eventName, const char* conditionName, bool isAuto,
                             const Accessor<float>& mixTime, Node* sourceNode, Node* targetNode)
    : Transition(target, eventName, conditionName, isAuto),
      mixTime_(mixTime),
      sourceNode_(sourceNode),
      targetNode_(targetNode) {}

void MixTransition::reset() {
  elapsed_ = 0;
  Transition::reset();
}

void MixTransition::evaluate(const BlendNodeList& records, OperationQueue* queue, FiredEvents& fired, float dt) {
  elapsed_ += dt;
  if (queue) records.replay(*queue);
  if (!targetNode_) return;
  targetNode_->evaluate(queue, fired, dt);
  if (queue) queue->pushBlend(std::clamp(elapsed_ / mixTime_.value(), 0.0f, 1.0f), kBlend);
}

Transition* MixTransition::clone(datacompile::CreateContext& context) {
  if (void* found = context.findInstance(this)) return static_cast<Transition*>(found);
  auto* copy = new MixTransition(nullptr, eventName(), conditionName(), isAuto(), cloneAccessor(mixTime_, context),
                                 nullptr, nullptr);
  context.registerInstance(this, static_cast<Transition*>(copy));
  copyInto(*copy, context);
  copy->elapsed_ = elapsed_;
  copy->sourceNode_ = findOrClone(sourceNode_, context);
  copy->targetNode_ = findOrClone(targetNode_, context);
  return copy;
}

void MixTransition::destroyInContext(datacompile::CreateContext& context) {
  sourceNode_ = targetNode_ = nullptr;
  Transition::destroyInContext(context);
}

}  // namespace anim
