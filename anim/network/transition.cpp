/*
 * Makes transitions, arms them from fired events and fades between states. A transition and its
 * two names share one heap block, so a single delete frees them together. Arming depends on the
 * latest call to arm alone, and a transition without an event name stays armed. Cloning registers
 * the new object before following its pointers, so a path that leads back to it ends at the copy.
 */
#include "anim/network/transition.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend_node_list.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"

namespace anim {

Transition::Transition(State* target, char* eventName, char* conditionName, bool isAuto)
    : auto_(isAuto ? 1 : 0), target_(target), eventName_(eventName), conditionName_(conditionName) {
  arm(nullptr, 0, 0);
}

// Block layout: the T, the event text, then the condition text. Names "end" and "go" take 4 + 3
// bytes after the object, and the condition starts at texts + 4. Chars need no alignment, so no
// padding is required.
template <typename T, typename... Args>
T* Transition::place(State* target, const char* eventName, const char* conditionName, bool isAuto, Args&&... args) {
  // strlen and memcpy need a real string. A null condition stays null, which keeps it distinct
  // from an empty one.
  if (!eventName) eventName = "";
  const std::size_t event = std::strlen(eventName) + 1;
  const std::size_t condition = conditionName ? std::strlen(conditionName) + 1 : 0;
  auto* block = static_cast<char*>(::operator new(sizeof(T) + event + condition));
  char* texts = block + sizeof(T);
  std::memcpy(texts, eventName, event);
  if (conditionName) std::memcpy(texts + event, conditionName, condition);
  return new (block) T(target, texts, conditionName ? texts + event : nullptr, isAuto, std::forward<Args>(args)...);
}

Transition* Transition::create(State* target, const char* eventName, const char* conditionName, bool isAuto) {
  return place<Transition>(target, eventName, conditionName, isAuto);
}

void Transition::reset() {
  if (target_ && target_->node()) target_->node()->reset();
}

// Each call overwrites the previous state. The range is also cut at the hit count: from 2 to 5
// with 4 hits looks at hits 2 and 3.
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
  auto* copy = create(nullptr, eventName_, conditionName_, isAuto());
  // Must precede copyInto, which may clone the target state and meet this transition again.
  context.registerInstance(this, copy);
  copyInto(*copy, context);
  return copy;
}

void Transition::destroyInContext(datacompile::CreateContext& context) {
  // Registered while the object still exists. Afterwards the entry serves for comparing addresses,
  // not for access.
  context.registerInstance(this, this);
  delete this;
}

MixTransition* MixTransition::create(State* target, const char* eventName, const char* conditionName, bool isAuto,
                                     const Accessor<float>& mixTime, Node* sourceNode, Node* targetNode) {
  return place<MixTransition>(target, eventName, conditionName, isAuto, mixTime, sourceNode, targetNode);
}

MixTransition::MixTransition(State* target, char* eventName, char* conditionName, bool isAuto,
                             const Accessor<float>& mixTime, Node* sourceNode, Node* targetNode)
    : Transition(target, eventName, conditionName, isAuto),
      mixTime_(mixTime),
      sourceNode_(sourceNode),
      targetNode_(targetNode) {}

void MixTransition::reset() {
  elapsed_ = 0;
  Transition::reset();
}

// The order on the queue matters: recorded poses, target pose, then the blend that joins them.
// Without a queue the target still runs, so its time and events go on.
void MixTransition::evaluate(const BlendNodeList& records, OperationQueue* queue, FiredEvents& fired, float dt) {
  elapsed_ += dt;
  if (queue) records.replay(*queue);
  if (!targetNode_) return;
  targetNode_->evaluate(queue, fired, dt);
  // With a mix time of 0.4, an elapsed 0.1 gives weight 0.25; past 0.4 the clamp holds it at 1.
  if (queue) queue->pushBlend(std::clamp(elapsed_ / mixTime_.value(), 0.0f, 1.0f), kBlend);
}

Transition* MixTransition::clone(datacompile::CreateContext& context) {
  if (void* found = context.findInstance(this)) return static_cast<Transition*>(found);
  auto* copy = create(nullptr, eventName(), conditionName(), isAuto(), cloneAccessor(mixTime_, context), nullptr,
                      nullptr);
  // Registered as a Transition*, the type the lookup above casts back to.
  context.registerInstance(this, static_cast<Transition*>(copy));
  copyInto(*copy, context);
  copy->elapsed_ = elapsed_;
  copy->sourceNode_ = findOrClone(sourceNode_, context);
  copy->targetNode_ = findOrClone(targetNode_, context);
  return copy;
}

void MixTransition::destroyInContext(datacompile::CreateContext& context) {
  // Both nodes belong to their states, so they are let go here, not destroyed.
  sourceNode_ = targetNode_ = nullptr;
  Transition::destroyInContext(context);
}

}  // namespace anim
