/*
 * Runs an effect made of a group of records: an animation moves a set of scene nodes, and child
 * effects ride on those nodes. start() gathers the group, builds a state machine from the first
 * animation found in it, and makes the children. Each update() poses the nodes first and then
 * updates the children, whose state decides whether the holder still plays. Most other calls are
 * passed on to the children, and release() tears everything down, both after a failed start and on
 * destruction.
 */
#include "gfx/vfx/animation_effects_holder.h"

#include <strings.h>

#include <new>
#include <vector>

#include "anim/event/fired_events.h"
#include "anim/ext/sequences.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/pose/pose.h"
#include "core/log/log_sink.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/scene_node.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace vfx {

namespace {
// The state machine the game builds for an effect: 10 records, a 1024-byte
// frozen queue, 10 events.
constexpr std::uint32_t kMachineRecords = 10, kMachineQueue = 1024, kMachineEvents = 10;
constexpr char kEndEvent[] = "end";
}  // namespace

AnimationEffectsHolder::AnimationEffectsHolder(const EffectsHolderData* record) : EffectsHolder(record) {}

AnimationEffectsHolder::~AnimationEffectsHolder() { release(); }

// Chains the clips into a line of states, each leading to the next, and allocates what update()
// needs to evaluate them. On failure some members may already be set; start() clears them through
// release().
bool AnimationEffectsHolder::buildNetwork(bool loop) {
  const EffectsHolderStateList* states = animationData->states;
  if (!states || states->count == 0 || !animationData->nodeSequence) return false;
  auto* machine = new (std::nothrow) anim::StateMachineNode(kMachineRecords, kMachineQueue, kMachineEvents);
  if (!machine) return false;
  network.reset(new (std::nothrow) anim::Network(machine, nullptr));
  if (!network) {
    // No network was constructed to take the machine over, so it is deleted by hand.
    delete machine;
    return false;
  }
  network->addStateMachine(machine);
  unsigned int playback = loop ? anim::AnimationNode::kLoop : 0;
  anim::State* previous = nullptr;
  for (std::uint32_t i = 0; i < states->count; ++i) {
    const EffectsHolderAnimationState& s = states->items[i];
    // A skipped entry does not break the chain, since previous stays at the last state added: with
    // A, an entry without a clip, and C, A leads straight to C.
    if (!s.clip) continue;
    auto* clip = new anim::AnimationNode(s.clip, animationData->clipParameter, nullptr, 0, playback, false, nullptr,
                                         0, 1.0f, false, nullptr);
    // The next state follows when the clip has played to its end.
    clip->addEndEvent();
    anim::State* state = machine->addState(s.name, clip);
    if (!state) {
      delete clip;
      continue;
    }
    if (previous) anim::State::addTransition(previous, kEndEvent, state, nullptr, 0, 0.0f, false, true, nullptr);
    previous = state;
  }
  // Not one state was added, so there is nothing to play.
  if (!previous) return false;
  network->setState(states->items[0].name);
  std::uint32_t nodes = animationData->nodeSequence->count;
  poseBufferSize = kPoseBufferBytes;
  poseBuffer.reset(new (std::nothrow) std::byte[kPoseBufferBytes]);
  pose = std::make_unique<anim::Pose>(nodes, 0);
  fired = std::make_unique<anim::FiredEvents>(kFiredEvents);
  // Only the buffer can be null here; make_unique throws when memory runs out.
  return poseBuffer != nullptr;
}

void AnimationEffectsHolder::start(part::ParticleSystemManager* manager, bool controlFlag) {
  // A holder that is already active ignores a second start, so its children are not made twice.
  if (active || !data->childGroupName || !EffectsHolderManager::exists()) return;
  std::vector<const EffectsHolderData*> group;
  bool cyclic = true;
  for (const EffectsHolderData* r : EffectsHolderManager::get()->records) {
    if (!r->groupName || strcasecmp(r->groupName, data->childGroupName) != 0) continue;
    group.push_back(r);
    // The first record with animation data supplies it for the whole group. The record is kept
    // too, so that uses() can report it.
    if (!animationData && r->animationData) {
      animationData = r->animationData;
      animationRecord = r;
    }
    // One record that does not play cyclically makes the whole group end: the result sets both the
    // loop flag of the clips and persistent.
    cyclic = cyclic && playsCyclically(*r);
  }
  // Without animation data there is no node to carry the children: the
  // holder starts nothing and the manager deletes it.
  if (!animationData || !buildNetwork(cyclic)) {
    vel::logSinkf(vel::MSG_WARNING, "vfx", "The effect \"%s\" has no animation in its group \"%s\"",
                  data->name ? data->name : "", data->childGroupName);
    release();
    return;
  }
  for (const EffectsHolderData* r : group)
    for (std::uint32_t i = 0; i < r->attachmentCount; ++i) {
      // Children are made per attachment, not per record: a record with three attachments gives up
      // to three. An attachment whose node is not found is skipped.
      gfx::SceneNode* node =
          animationData->nodeIndex ? animationData->nodeIndex->findAllByCopy(r->attachments[i].name).get() : nullptr;
      if (!node) continue;
      EffectsHolder* child = makeHolder(r);
      if (!child) continue;
      child->start(manager, controlFlag);
      child->attach(node, nullptr);
      // From here on update() and release() reach the child through the list.
      child->linkInto(children);
    }
  active = true;
  playing = true;
  persistent = cyclic;
}

// Only the root node is attached to the parent; the children were already attached to their own
// nodes in start().
void AnimationEffectsHolder::attach(gfx::SceneNode* parent, const math::Vector4*) {
  if (animationData && animationData->rootNode && parent) animationData->rootNode->attachTo(parent, true);
}

void AnimationEffectsHolder::update(float step) {
  if (!active) return;
  if (network && pose && fired) {
    // The order matters: the events of the last step are cleared before new ones are collected,
    // and the world matrix is brought up to date before the children below are updated.
    network->advance(step);
    fired->clear();
    network->evaluate(*pose, *fired, poseBuffer.get(), poseBufferSize);
    anim::ext::applyPose(*animationData->nodeSequence, *pose);
    if (animationData->rootNode) animationData->rootNode->updateWorldMatrix();
  }
  playing = false;
  for (EffectsHolder* c = children.head(); c;) {
    // Read first, because c may be destroyed in this pass.
    EffectsHolder* next = c->nextItem();
    // A child that turns inactive during its own update stays in the list until the next one, when
    // it is destroyed here.
    if (!c->active) {
      destroyEffectsHolder(c);
    } else {
      c->update(step);
      if (c->playing) playing = true;
    }
    c = next;
  }
  // Timers run only while some child plays. Once none does, the holder ends, unless it is
  // persistent and no kill timer is set.
  if (playing)
    runTimers(step);
  else if (!persistent || killTimer != kStopped)
    active = false;
}

void AnimationEffectsHolder::play(float duration) {
  // Wakes an idle holder before the duration is handed on; it does nothing for one that is not
  // idle.
  resume();
  for (EffectsHolder* c = children.head(); c; c = c->nextItem()) c->play(duration);
  lifetime = duration;
}

void AnimationEffectsHolder::onLifetimeEnd() {
  if (!playing) return;
  for (EffectsHolder* c = children.head(); c; c = c->nextItem()) c->onLifetimeEnd();
}

void AnimationEffectsHolder::resume() {
  if (!idle) return;
  if (EffectsHolderManager::exists()) EffectsHolderManager::get()->activate(this);
  for (EffectsHolder* c = children.head(); c; c = c->nextItem()) c->resume();
  playing = true;
}

// An idle holder is destroyed at once, so a caller must not touch it afterwards. Otherwise the
// children are told to end, and with persistent cleared update() retires the holder once none of
// them plays.
void AnimationEffectsHolder::kill() {
  if (idle) {
    destroyEffectsHolder(this);
    return;
  }
  for (EffectsHolder* c = children.head(); c; c = c->nextItem()) c->kill();
  persistent = false;
}

void AnimationEffectsHolder::playWithRate(float rate, float duration) {
  for (EffectsHolder* c = children.head(); c; c = c->nextItem()) c->playWithRate(rate, duration);
  // The children have their duration already: only this holder's own part.
  EffectsHolder::play(duration);
}

// The animation's record counts even when no child was made from it, because animationData still
// comes from there.
bool AnimationEffectsHolder::uses(const EffectsHolderData* record) const {
  if (data == record || animationRecord == record) return true;
  for (const EffectsHolder* c = children.head(); c; c = c->nextItem())
    if (c->uses(record)) return true;
  return false;
}

// Runs after a failed start and again from the destructor, so each step has to bear repeating. The
// loop takes the head each time and relies on destroyEffectsHolder to unlink it.
void AnimationEffectsHolder::release() {
  while (EffectsHolder* c = children.head()) destroyEffectsHolder(c);
  if (animationData && animationData->rootNode) animationData->rootNode->detach();
  network.reset();
  poseBuffer.reset();
  pose.reset();
  fired.reset();
  active = false;
  playing = false;
}

}  // namespace vfx
