#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/attenuation.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

// Plays one sound resource of the project through one voice.
class SimpleAudioResource : public AudioResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::SimpleAudioResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<AudioResource>, &SimpleAudioResource::loopCount, &SimpleAudioResource::is3D,
      &SimpleAudioResource::attenuation, &SimpleAudioResource::soundIndex, &SimpleAudioResource::extra);
  }

  SimpleAudioResource() = default;
  explicit SimpleAudioResource(const datacompile::FieldVisitor& v) : AudioResource(v) {}

  // Null when the project supplies no sound for soundIndex or it makes no voice.
  AudioInstance* play(const EmitterParameters& parameters) override;
  std::uint32_t typeId() const override;

  std::int32_t loopCount = 0;  // 0 plays once, -1 loops for ever
  std::int32_t is3D = 0;
  Attenuation* attenuation = nullptr;
  std::uint32_t soundIndex = 0;
  // Meant for the voice; no device reads it.
  std::uint32_t extra = 0;
};

}  // namespace sound::engine
