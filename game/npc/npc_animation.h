#pragma once

#include <cstdint>

#include "anim/event/fired_events.h"

namespace anim {
class Clip;
class EventList;
class Network;
class Node;
class State;
class StateMachineNode;
}  // namespace anim

namespace game {
class EnvironmentObject;
}

namespace game::npc {

// The networks the people and animals build in code: a state machine of
// clip states over the owner's clips, cross-fading on request, its events
// lists made for each clip.
class StateMachineBuilder {
 public:
  static constexpr std::uint32_t kRecords = 10;
  static constexpr std::uint32_t kQueueBytes = 1024;
  static constexpr std::uint32_t kEvents = 10;

  // mixTime: the cross-fade of the transitions added without one.
  StateMachineBuilder(const EnvironmentObject& owner, float mixTime);
  ~StateMachineBuilder();
  StateMachineBuilder(const StateMachineBuilder&) = delete;
  StateMachineBuilder& operator=(const StateMachineBuilder&) = delete;

  // The clip of that name in the owner's clip set, null without one.
  const anim::Clip* clip(const char* name) const;
  // A state playing the clip (null plays nothing) at speed 1, looping or
  // once, raising the events of the list, which it takes.
  anim::State* addClip(const char* state, const anim::Clip* clip, bool loop, anim::EventList* events);
  // The same over the clip's range [start, end] seconds.
  anim::State* addClipRange(const char* state, const anim::Clip* clip, float start, float end, bool loop,
                            anim::EventList* events);
  // A state playing the node, which it takes.
  anim::State* addNode(const char* state, anim::Node* node);
  // On request, cross-fading over the builder's mix time or the given one.
  void request(anim::State* from, anim::State* to);
  void request(anim::State* from, anim::State* to, float mixTime);
  // Taken by itself once the event is raised in the from state.
  void onEvent(anim::State* from, anim::State* to, const char* event);

  // The network owning the machine, the machine registered with it; null
  // when memory ran out. The builder holds nothing afterwards.
  anim::Network* finish();

 private:
  const EnvironmentObject& owner_;
  float mixTime_;
  anim::StateMachineNode* machine_;
};

// What the kinds ask of their network; each answers false without one.
bool transitionTo(anim::Network* network, const char* state);
bool setState(anim::Network* network, const char* state);
// The transition, or a jump to the state when it is refused.
void transitionOrSet(anim::Network* network, const char* state);

// Whether this evaluation raised an event of that name.
inline bool raised(const anim::FiredEvents& events, const char* name) { return events.contains(name); }

}  // namespace game::npc
