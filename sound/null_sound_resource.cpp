/*
 * Creates silent voices without keeping track of them, so release() deletes the resource at once
 * and a move has nothing to carry over.
 */
#include "sound/null_sound_resource.h"

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/null_sound_instance.h"
#include "sound/system.h"

namespace sound {

SoundInstance* NullSoundResource::createInstance(bool) {
  return new (MEM_NEW_IN(getMemoryPool()), alignof(NullSoundInstance)) NullSoundInstance();
}

void NullSoundResource::release() { mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress()); }

bool NullSoundResource::moveInstancesTo(SoundResource*, MoveDoneFunction done, void* doneData) {
  return done(doneData);
}

// Reports the id of the SoundResource base, not one of its own.
std::uint32_t NullSoundResource::typeId() const { return datacompile::makeRttiDef(SoundResource::kRttiName); }

}  // namespace sound
