/*
 * Assembles a state machine of clip states and hands it over as a network. States are added first,
 * transitions are then made between the returned pointers, and finish() moves the machine into the
 * network. Ownership goes one way: event lists into nodes, nodes into the machine, the machine
 * into the network, and whatever cannot be passed on is freed on the spot. The owner is held by
 * reference, so it must outlive the builder.
 */
#include "game/npc/npc_animation.h"

#include <new>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "game/environment/environment_object.h"
#include "game/environment/scene_instance.h"

namespace game::npc {

namespace {

const anim::NodeMapping* mappingOf(const EnvironmentObject& owner) {
  gfx::SceneInstance* instance = owner.instance();
  return instance ? instance->nodeMapping : nullptr;
}

}  // namespace

StateMachineBuilder::StateMachineBuilder(const EnvironmentObject& owner, float mixTime)
    : owner_(owner), mixTime_(mixTime), machine_(new (std::nothrow) anim::StateMachineNode(kRecords, kQueueBytes, kEvents)) {}

StateMachineBuilder::~StateMachineBuilder() { delete machine_; }

const anim::Clip* StateMachineBuilder::clip(const char* name) const { return owner_.findClip(name); }

anim::State* StateMachineBuilder::addClip(const char* state, const anim::Clip* clip, bool loop,
                                          anim::EventList* events) {
  // A null clip gets the empty range 0 to 0; the state is still created, so transitions to and
  // from it can be made.
  float end = clip ? clip->duration : 0.0f;
  return addClipRange(state, clip, 0.0f, end, loop, events);
}

anim::State* StateMachineBuilder::addClipRange(const char* state, const anim::Clip* clip, float start, float end,
                                               bool loop, anim::EventList* events) {
  auto* node = new (std::nothrow)
      anim::AnimationNode(clip, mappingOf(owner_), anim::Accessor<unsigned int>(loop ? anim::AnimationNode::kLoop : 0u),
                          anim::Accessor<float>(1.0f), anim::Accessor<float>(start), anim::Accessor<float>(end), events);
  // The caller gave up the list on calling, so it is freed here when there is no node to take it.
  if (!node) {
    delete events;
    return nullptr;
  }
  return addNode(state, node);
}

anim::State* StateMachineBuilder::addNode(const char* state, anim::Node* node) {
  // The node is consumed even on failure, so callers must not delete it after a null result. This
  // also covers nodes added after finish(), when machine_ is null.
  if (!machine_ || !node) {
    delete node;
    return nullptr;
  }
  anim::State* s = machine_->addState(state, node);
  if (!s) delete node;
  return s;
}

void StateMachineBuilder::request(anim::State* from, anim::State* to) { request(from, to, mixTime_); }

void StateMachineBuilder::request(anim::State* from, anim::State* to, float mixTime) {
  // A null event name leaves the transition to be asked for by transitionTo(). Null states are
  // skipped, so the result of a failed addClip() can be passed in unchecked.
  if (from && to) anim::State::addTransition(from, nullptr, to, nullptr, 0, mixTime, false, false, nullptr);
}

void StateMachineBuilder::onEvent(anim::State* from, anim::State* to, const char* event) {
  if (from && to) anim::State::addTransition(from, event, to, nullptr, 0, mixTime_, false, true, nullptr);
}

anim::Network* StateMachineBuilder::finish() {
  if (!machine_) return nullptr;
  anim::StateMachineNode* machine = machine_;
  // Cleared before the network is made, so that the builder's destructor cannot delete a machine
  // the network owns. A second finish() returns null.
  machine_ = nullptr;
  auto* network = new (std::nothrow) anim::Network(machine, nullptr);
  if (!network) {
    delete machine;
    return nullptr;
  }
  network->addStateMachine(machine);
  return network;
}

bool transitionTo(anim::Network* network, const char* state) { return network && network->transitionTo(state); }

bool setState(anim::Network* network, const char* state) {
  if (!network) return false;
  // The result of this call is not examined: true means only that there was a network, not that it
  // has such a state.
  network->setState(state);
  return true;
}

void transitionOrSet(anim::Network* network, const char* state) {
  if (!transitionTo(network, state)) setState(network, state);
}

}  // namespace game::npc
