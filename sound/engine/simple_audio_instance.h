#pragma once

#include <cstdint>

#include "sound/engine/audio_instance.h"
#include "sound/engine/params_modifier_instance.h"
#include "sound/sound_instance.h"

namespace sound::engine {

class SimpleAudioResource;

// Drives one voice at its node's volume and pitch, and passes the voice's
// end and finished fades to its owner.
class SimpleAudioInstance : public AudioInstance, public EventListener, public ParamsModifierInstance {
 public:
  static constexpr const char* kRttiName = "sound::engine::SimpleAudioInstance";

  // Takes the voice, which does not play yet; null (the voice kept by the
  // caller) when the allocator has no room.
  static SimpleAudioInstance* create(SimpleAudioResource* resource, SoundInstance* voice,
                                     const EmitterParameters& parameters);

  std::uint32_t typeId() const override;
  bool resume() override;
  void stop() override;
  void pause() override;
  bool play(float fadeIn, std::int32_t pass) override;
  bool fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) override;
  void set3DAttributes(const float position[4], const float velocity[4]) override;
  bool isPaused() override;
  bool isStopped() override;
  std::uint32_t state() override { return state_; }
  void update() override {}
  void refreshParameters() override;
  void release() override;

  void onSoundEnded(SoundInstance* voice) override;
  void onFadeFinished(SoundInstance* voice, std::uint32_t mode) override;

  SoundInstance* voice() const { return voice_; }
  float baseFrequency() const { return baseFrequency_; }

  SimpleAudioInstance(SimpleAudioResource* resource, SoundInstance* voice, const EmitterParameters& parameters);
  ~SimpleAudioInstance() override;

 private:
  // The summed decibels and cents as the voice's volume and frequency.
  void apply();

  SoundInstance* voice_;
  float baseFrequency_;
  std::uint32_t state_ = kStateStopped;
};

}  // namespace sound::engine
