/*
 * Runs one sound source. play makes voices and files them under one resource instance per audio
 * resource, while fire and runDueActions carry out event actions on the emitter. Actions with a
 * delay wait in pendingActions, in nodes from a shared pool, until their time comes or a cancel
 * removes them. Loops that destroy entries take the next link, or start from the head again,
 * because each entry holds its own link.
 */
#include "sound/engine/emitter.h"

#include <atomic>

#include "core/log/log_sink.h"

#include "sound/engine/audio_instance.h"
#include "sound/engine/audio_resource.h"
#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/pool_allocator.h"

namespace sound::engine {

namespace {
using PendingActions = PoolAllocator<16, 4>;
// One report for all the delayed actions a full pool drops.
std::atomic<bool> gDropReported{false};
}  // namespace

Emitter::Playing Emitter::play(AudioResource* resource) {
  const ResourceInstance* playing = findResourceInstance(resource);
  // A resource without a resource instance here passes, and so does one with a limit below 1. With
  // a limit of 2 and two instances held, a third play is refused before anything is made.
  if (playing && resource->maxInstances >= 1 && playing->count() >= resource->maxInstances) return {};
  AudioInstance* instance = resource->play(parameters);
  if (!instance) return {};
  // A pool that ran out meanwhile may have dropped an idle resource instance.
  ResourceInstance* ri = findResourceInstance(resource);
  if (!ri) {
    ri = ResourceInstance::create(resource);
    if (!ri) {
      // Nothing owns the voice yet, so it has to be released here; the same goes for a failed add
      // below.
      instance->release();
      return {};
    }
    resourceInstances.append(ri);
  }
  // When this fails, a resource instance made just above stays listed, and a later play of the
  // resource finds it again.
  if (!ri->add(instance)) {
    instance->release();
    return {};
  }
  if (positionSet) instance->set3DAttributes(position, velocity);
  return {instance, ri};
}

ResourceInstance* Emitter::findResourceInstance(const AudioResource* resource) const {
  for (ResourceInstanceListItem* i = resourceInstances.first(); i != ResourceInstanceList::end(); i = i->next)
    if (i->owner()->resource() == resource) return i->owner();
  return nullptr;
}

void Emitter::stopAll() {
  while (!resourceInstances.empty()) {
    ResourceInstance* ri = resourceInstances.first()->owner();
    resourceInstances.remove(ri);
    ri->destroy();
  }
}

void Emitter::releaseIdleInstances() {
  for (ResourceInstanceListItem* i = resourceInstances.first(); i != ResourceInstanceList::end();) {
    ResourceInstanceListItem* next = i->next;
    if (i->owner()->isIdle()) {
      resourceInstances.remove(i);
      i->owner()->destroy();
    }
    i = next;
  }
}

void Emitter::notifyParametersChanged() {
  for (ResourceInstanceListItem* i = resourceInstances.first(); i != ResourceInstanceList::end(); i = i->next)
    i->owner()->notifyParametersChanged();
}

void Emitter::update() {
  for (ResourceInstanceListItem* i = resourceInstances.first(); i != ResourceInstanceList::end(); i = i->next)
    i->owner()->update();
}

void Emitter::fire(const Event& event, std::uint32_t now) {
  for (const cstl::Pointer<char>& a : event.actions) {
    const auto* action = a.as<EventAction>();
    // Undelayed actions run inside this loop, so one can run ahead of a delayed action listed
    // before it.
    if (action->delay == 0) {
      action->execute(*this);
      continue;
    }
    PendingAction* entry = PendingActions::create<PendingAction>();
    if (!entry) {
      // exchange returns the old value, so the first drop alone writes the message.
      if (!gDropReported.exchange(true, std::memory_order_relaxed))
        vel::logSinkf(vel::MSG_ERROR, "sound", "Delayed sound action dropped: no room to queue it");
      continue;
    }
    entry->action = action;
    entry->due = now + action->delay;
    pendingActions.append(entry);
  }
}

void Emitter::runDueActions(std::uint32_t now) {
  // From the head each time: a running stop may cancel what follows it.
  for (;;) {
    PendingAction* due = nullptr;
    for (auto* i = pendingActions.first(); i != PendingActionList::end(); i = i->next) {
      // The comparison is strict: an action posted at 1000 with a delay of 250 is due at 1250 and
      // first runs when now is 1251. The list is in queueing order, not sorted by due.
      if (i->owner()->due < now) {
        due = i->owner();
        break;
      }
    }
    if (!due) return;
    const EventAction* action = due->action;
    pendingActions.remove(due);
    // The entry goes before its action runs, so the action can cancel or queue others without
    // meeting its own entry. The action pointer was copied out above for this.
    PendingActions::destroy(due);
    action->execute(*this);
  }
}

void Emitter::cancelPending(std::int32_t kind, const ParamsModifierResource* target) {
  for (auto* i = pendingActions.first(); i != PendingActionList::end();) {
    auto* next = i->next;
    PendingAction* entry = i->owner();
    if (entry->action->kind() == kind && entry->action->accepts(target)) {
      pendingActions.remove(entry);
      PendingActions::destroy(entry);
    }
    i = next;
  }
}

void Emitter::discardPendingActions() {
  while (!pendingActions.empty()) {
    PendingAction* entry = pendingActions.first()->owner();
    pendingActions.remove(entry);
    PendingActions::destroy(entry);
  }
}

void Emitter::reset() {
  // Voices go before the values, which they read through a pointer to parameters. generation is
  // left as it is.
  stopAll();
  discardPendingActions();
  parameters.clear();
  positionSet = false;
  refCount.store(0, std::memory_order_relaxed);
}

}  // namespace sound::engine
