/*
 * Keeps the list of voices that play a resource, and deletes the resource once its owner has
 * released it and the last voice has left. Either may come first: release() and removeInstance()
 * both end in the same check, and nothing may touch the resource after it.
 */
#include "sound/openal/base_sound_resource.h"

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/system.h"

namespace sound::win32::fmod {

DATACOMPILE_REGISTER(BaseSoundResource);

void BaseSoundResource::release() {
  retained_.value = 0;
  releaseIfUnused();
}

void BaseSoundResource::releaseIfUnused() {
  if (retained_.value == 0 && instances_.empty()) mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress());
}

std::uint32_t BaseSoundResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

void BaseSoundResource::addInstance(BaseSoundInstance* instance) { instances_.append(instance); }

void BaseSoundResource::removeInstance(BaseSoundInstance* instance) {
  ResourceVoiceItem* item = instance;
  if (!item->isLinked()) return;
  instances_.remove(item);
  releaseIfUnused();
}

bool BaseSoundResource::moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) {
  // Each voice is pointed at the replacement first, then the whole list joins the replacement's; a
  // null replacement stops the voices instead.
  for (ResourceVoiceItem* item = instances_.first(); item != VoiceList::end();) {
    ResourceVoiceItem* next = item->next;
    item->owner()->setResource(replacement);
    item = next;
  }
  if (replacement)
    static_cast<BaseSoundResource*>(replacement)->instances_.appendList(instances_);
  else
    instances_.clear();
  return done(doneData);
}

}  // namespace sound::win32::fmod
