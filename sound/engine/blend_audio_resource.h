#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

// Plays all its children at once; their own controls mix them.
class BlendAudioResource : public AudioResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::BlendAudioResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<AudioResource>);
  }

  BlendAudioResource() = default;
  explicit BlendAudioResource(const datacompile::FieldVisitor& v) : AudioResource(v) {}

  AudioInstance* play(const EmitterParameters& parameters) override;
  std::uint32_t typeId() const override;
};

}  // namespace sound::engine
