#pragma once

#include <cstdint>

#include "platform/audio/voice.h"

namespace sound::win32::fmod {

class DecodedSound;
class FmodBaseSoundInstance;
class FmodRollOffCurve;
class Stream;

// One playing voice of the output: an AL source playing a decoded sound or a
// stream, with the settings the output applies to it. The device owns every
// channel; a voice holds one while it plays.
class Channel {
 public:
  // Holds the sound (a decoded one or a stream) queued, paused. False when
  // the source or the sound refuses.
  bool start(FmodBaseSoundInstance* owner, DecodedSound* sound, Stream* stream, bool is3D);
  // Empties the source and lets the channel go back to the device.
  void finish();
  bool inUse() const { return owner_ != nullptr; }
  FmodBaseSoundInstance* owner() const { return owner_; }

  void setVolume(float volume);
  void setFrequency(float hz);
  void setLoopCount(std::int32_t count);
  void setPaused(bool paused);
  bool getPaused() const { return paused_; }
  // True until the sound has played out (paused channels play).
  bool isPlaying() const;
  void set3DAttributes(const float position[3], const float velocity[3]);
  void setRollOffCurve(const FmodRollOffCurve* curve);

  std::uint32_t getPositionPcm() const;
  bool setPositionPcm(std::uint32_t frame);
  int rate() const;

  // Volume after distance, against the listener's position.
  float effectiveGain() const { return volume_ * distanceGain_; }
  // Once an output update: distance gain, stream blocks. False when the
  // channel has ended by itself (a starving stream is refilled instead).
  bool poll(const float listener[3]);

 private:
  void applyGain();
  float distanceGainAt(const float listener[3]) const;
  // Against the listener as it stands now, so a new voice starts at its level.
  void refreshDistanceGain();

  platform::audio::Voice voice_;
  FmodBaseSoundInstance* owner_ = nullptr;
  DecodedSound* sound_ = nullptr;
  Stream* stream_ = nullptr;
  const FmodRollOffCurve* curve_ = nullptr;
  float volume_ = 1;
  float distanceGain_ = 1;
  float position_[3] = {0, 0, 0};
  std::int32_t loopCount_ = 0;
  bool is3D_ = false;
  bool paused_ = true;
};

}  // namespace sound::win32::fmod
