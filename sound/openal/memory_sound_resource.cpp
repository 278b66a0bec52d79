/*
 * Opens decoded sounds on demand, one for listener voices and one for placed voices. The first
 * createInstance of a kind pays for the decode, and later ones reuse the stored pointer until
 * releaseSounds drops it. moveInstancesTo hands both sounds to the replacement before the base
 * class moves the instances.
 */
#include "sound/openal/memory_sound_resource.h"

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/system.h"
#include "sound/openal/decoded_sound.h"
#include "sound/openal/openal_sound_instance.h"

namespace sound::win32::fmod {

DATACOMPILE_REGISTER(MemorySoundResource);

SoundInstance* MemorySoundResource::createInstance(bool is3D) {
  // A reference to the slot, so the open below fills the member itself and the next voice of this
  // kind finds it.
  DecodedSound*& sound = is3D ? sound3D_ : sound2D_;
  if (!sound) {
    sound = DecodedSound::open(fileName_, is3D);
    if (!sound) return nullptr;
    defaultFrequency_ = static_cast<float>(sound->rate());
    defaultVolume_ = 1;
  }
  FmodBaseSoundInstance* voice = makeVoice<MemoryChannelFactory>(this, is3D);
  if (voice) addInstance(voice);
  return voice;
}

bool MemorySoundResource::moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) {
  if (auto* other = static_cast<MemorySoundResource*>(replacement)) {
    // The replacement's own sounds go first, as the assignments below overwrite its pointers to
    // them.
    other->releaseSounds();
    other->sound2D_ = sound2D_;
    other->sound3D_ = sound3D_;
    other->defaultVolume_ = defaultVolume_;
    other->defaultFrequency_ = defaultFrequency_;
    sound2D_ = nullptr;
    sound3D_ = nullptr;
  }
  return BaseSoundResource::moveInstancesTo(replacement, done, doneData);
}

std::uint32_t MemorySoundResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

// May delete this object, so the caller must not touch the resource afterwards.
void MemorySoundResource::releaseIfUnused() {
  if (!instances_.empty()) return;
  releaseSounds();
  // A bank's resource lives in its image; one the device made from a name goes once given up.
  if (!isRetained() && isDeviceMade()) mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress());
}

void MemorySoundResource::releaseSounds() {
  if (sound2D_) sound2D_->release();
  if (sound3D_) sound3D_->release();
  sound2D_ = nullptr;
  sound3D_ = nullptr;
}

}  // namespace sound::win32::fmod
