#pragma once

#include <atomic>
#include <cstdint>

#include "sound/engine/emitter_parameters.h"
#include "sound/engine/resource_instance.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

class AudioInstance;
class AudioResource;
class EventAction;
struct Event;
class ParamsModifierResource;

// An action of a posted event waiting for its time on one emitter.
struct PendingAction : IntrusiveDListItem<PendingAction> {
  const EventAction* action = nullptr;
  std::uint32_t due = 0;  // engine time
};
using PendingActionList = IntrusiveDList<IntrusiveDListItem<PendingAction>>;

// One emitter slot of the engine: a sound source with its own parameter
// values and position, and per audio resource that plays on it the resource
// instance that owns those voices. Its link puts it on the engine's list of
// emitters whose values changed in one update.
struct Emitter : IntrusiveDListItem<Emitter> {
  // What play made: both null when it refused.
  struct Playing {
    AudioInstance* instance = nullptr;
    ResourceInstance* resourceInstance = nullptr;
  };

  Emitter() = default;
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;
  ~Emitter() { reset(); }

  // Starts the resource here, unless the emitter already plays as many of
  // it as its instance limit allows. The instance does not play until it is
  // resumed or played.
  Playing play(AudioResource* resource);
  ResourceInstance* findResourceInstance(const AudioResource* resource) const;
  // Every voice stops at once, and every resource instance goes.
  void stopAll();
  // Drops the resource instances that have no audio instance left.
  void releaseIdleInstances();
  void notifyParametersChanged();
  void update();

  // Runs the event's actions without a delay and queues the others.
  void fire(const Event& event, std::uint32_t now);
  // Runs, in queueing order, the queued actions due before now.
  void runDueActions(std::uint32_t now);
  // Takes away the queued actions of that kind that a cancel for target reaches.
  void cancelPending(std::int32_t kind, const ParamsModifierResource* target);
  // Drops every queued action unrun.
  void discardPendingActions();

  // Back to the state of a free slot: voices, queued actions and values
  // gone, no position, no references.
  void reset();

  // 0: free or released; active while above 0. Any thread changes it.
  std::atomic<std::int32_t> refCount{0};
  // One more for each owner the slot is handed to: a request carries the
  // owner's, so one queued for a previous owner never reaches the next.
  std::atomic<std::uint32_t> generation{0};
  ResourceInstanceList resourceInstances;
  PendingActionList pendingActions;
  EmitterParameters parameters;
  alignas(16) float position[4] = {};
  alignas(16) float velocity[4] = {};
  bool positionSet = false;
};

}  // namespace sound::engine
