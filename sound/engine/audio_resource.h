#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/audio_instance.h"
#include "sound/engine/params_modifier_resource_ptr.h"

namespace datacompile {
class FieldVisitor;
}

namespace sound::engine {

class EmitterParameters;

// A node that plays: it turns a play request into an audio instance and
// keeps the list of the instances it made that still live.
class AudioResource : public ParamsModifierResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::AudioResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ParamsModifierResource>, &AudioResource::instances);
  }

  AudioResource() = default;
  explicit AudioResource(const datacompile::FieldVisitor& v) : ParamsModifierResource(v) {}

  // Every live instance reads its controls again.
  void onParametersChanged() override;
  bool isAudioResource() const override { return true; }
  // A new instance for an emitter with these values of its own; it plays
  // once resumed or played. Null when nothing can play, as for a resource
  // of no playable kind.
  virtual AudioInstance* play(const EmitterParameters& parameters);
  virtual std::uint32_t typeId() const;

  PlayList instances;
};

}  // namespace sound::engine
