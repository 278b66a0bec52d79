/*
 * Makes the voices of a streamed sound, choosing the 2D or 3D channel type through a template,
 * taking their memory from the sound pool and adding each one to the resource's instances.
 */
#include "sound/win32/fmod/streamed_sound_resource.h"

#include <new>

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/system.h"
#include "sound/win32/fmod/fmod_sound_instance.h"

namespace sound::win32::fmod {

DATACOMPILE_REGISTER(StreamedSoundResource);

namespace {

template <typename Positionable>
FmodBaseSoundInstance* makeVoice(StreamedSoundResource* resource) {
  using Voice = FmodSoundInstance<StreamedChannelFactory<Positionable>, StreamedSoundResource>;
  return new (MEM_NEW_IN(getMemoryPool()), alignof(Voice)) Voice(resource);
}

}  // namespace

SoundInstance* StreamedSoundResource::createInstance(bool is3D) {
  FmodBaseSoundInstance* voice = is3D ? makeVoice<Fmod3DPositionable>(this) : makeVoice<Fmod2DPositionable>(this);
  // When no voice could be made, nothing is added and the caller gets null.
  if (voice) addInstance(voice);
  return voice;
}

std::uint32_t StreamedSoundResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::win32::fmod
