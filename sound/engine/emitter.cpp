#include "sound/engine/emitter.h"

#include "sound/engine/audio_instance.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

Emitter::Playing Emitter::play(AudioResource* resource) {
  const ResourceInstance* playing = findResourceInstance(resource);
  if (playing && resource->maxInstances >= 1 && playing->count() >= resource->maxInstances) return {};
  AudioInstance* instance = resource->play(parameters);
  if (!instance) return {};
  // A pool that ran out meanwhile may have dropped an idle resource instance.
  ResourceInstance* ri = findResourceInstance(resource);
  if (!ri) {
    ri = ResourceInstance::create(resource);
    if (!ri) {
      instance->release();
      return {};
    }
    resourceInstances.append(ri);
  }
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

void Emitter::reset() {
  stopAll();
  parameters.clear();
  positionSet = false;
  refCount.store(0, std::memory_order_relaxed);
}

}  // namespace sound::engine
