/*
 * Turns a play request into a BlendAudioInstance, which comes back stopped with its children
 * already made, or null when there was no room.
 */
#include "sound/engine/blend_audio_resource.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/blend_audio_instance.h"

namespace sound::engine {

DATACOMPILE_REGISTER(BlendAudioResource);

AudioInstance* BlendAudioResource::play(const EmitterParameters& parameters) {
  return BlendAudioInstance::create(this, parameters);
}

std::uint32_t BlendAudioResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::engine
