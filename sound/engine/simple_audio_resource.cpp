/*
 * Starts a sound: finds the resource by index in the running engine, takes a voice from it, sets
 * the voice's loop count and roll-off, then wraps it in a SimpleAudioInstance.
 */
#include "sound/engine/simple_audio_resource.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/simple_audio_instance.h"
#include "sound/sound_engine.h"
#include "sound/sound_instance.h"
#include "sound/sound_resource.h"

namespace sound::engine {

DATACOMPILE_REGISTER(SimpleAudioResource);

AudioInstance* SimpleAudioResource::play(const EmitterParameters& parameters) {
  SoundEngine* engine = SoundEngine::instance();
  SoundResource* sound = engine ? engine->getSoundResource(soundIndex) : nullptr;
  if (!sound) return nullptr;
  SoundInstance* voice = sound->createInstance(is3D != 0);
  if (!voice) return nullptr;
  voice->setLoopCount(loopCount);
  if (attenuation && attenuation->rollOff) voice->setRollOffCurve(attenuation->rollOff);
  AudioInstance* instance = SimpleAudioInstance::create(this, voice, parameters);
  // A failed create leaves the voice with this function, so it is released here; nothing else
  // holds it.
  if (!instance) voice->release();
  return instance;
}

std::uint32_t SimpleAudioResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::engine
