/*
 * Keeps just enough state for callers to read back what they set, while fades, positions, loops
 * and listeners are refused or ignored. A voice starts stopped and changes state through play(),
 * pause() and stop(). Playing does not run out with time, since nothing here advances.
 */
#pragma once

#include "sound/sound_instance.h"

namespace sound {

// The silent device's voice: a state, a volume and a frequency.
class NullSoundInstance : public SoundInstance {
 public:
  enum State : std::int32_t { kStopped = 0, kPaused = 1, kPlaying = 2 };

  bool play() override;
  void pause() override;
  void stop() override { state_ = kStopped; }
  bool fade(float, float, float, std::int32_t, std::uint32_t) override { return false; }
  void setPaused(bool paused) override;
  // A stopped voice counts as paused too: only kPlaying answers false, so isStopped() is needed to
  // tell the two apart.
  bool isPaused() override { return state_ != kPlaying; }
  bool isStopped() override { return state_ == kStopped; }
  bool isFading() override { return false; }
  float getPosition(std::int32_t) override { return 0; }
  bool setPosition(float, std::int32_t) override { return false; }
  void rewind() override {}
  bool setLoopCount(std::int32_t) override { return false; }
  float getVolume() override { return volume_; }
  void setVolume(float volume) override { volume_ = volume; }
  float getFrequency() override { return frequency_; }
  void setFrequency(float hz) override { frequency_ = hz; }
  void set3DAttributes(const float*, const float*) override {}
  void setEventListener(EventListener*) override {}
  void setRollOffCurve(RollOffCurve*) override {}
  void release() override;

  State state() const { return state_; }

 private:
  State state_ = kStopped;
  float volume_ = 1.0f;
  float frequency_ = 22050.0f;
};

}  // namespace sound
