/*
 * Creates voices that each stream the file for themselves, and records each one among the
 * resource's instances.
 */
#include "sound/openal/streamed_sound_resource.h"

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/system.h"
#include "sound/openal/openal_sound_instance.h"

namespace sound::win32::fmod {

DATACOMPILE_REGISTER(StreamedSoundResource);

SoundInstance* StreamedSoundResource::createInstance(bool is3D) {
  FmodBaseSoundInstance* voice = makeVoice<StreamedChannelFactory>(this, is3D);
  // A voice that could not be made is not recorded, and the caller gets null.
  if (voice) addInstance(voice);
  return voice;
}

std::uint32_t StreamedSoundResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::win32::fmod
