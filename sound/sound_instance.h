#pragma once

#include <cstdint>

namespace sound {

class RollOffCurve;
class SoundInstance;

// Told of a voice's end and of a fade that reached its target.
class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void onSoundEnded(SoundInstance* instance) = 0;
  virtual void onFadeFinished(SoundInstance* instance, std::uint32_t listenerData) = 0;
};

// Units of getPosition and setPosition.
enum PositionUnit : std::int32_t { kPositionPcm = 0, kPositionMs = 1, kPositionFraction = 2 };

// One voice of a sound resource.
class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  virtual bool play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  // From startVolume to targetVolume over seconds; userData comes back with the end of the fade.
  virtual bool fade(float startVolume, float targetVolume, float seconds, std::int32_t unused,
                    std::uint32_t userData) = 0;
  virtual void setPaused(bool paused) = 0;
  virtual bool isPaused() = 0;
  virtual bool isStopped() = 0;
  virtual bool isFading() = 0;
  virtual float getPosition(std::int32_t unit) = 0;
  virtual bool setPosition(float value, std::int32_t unit) = 0;
  virtual void rewind() = 0;
  virtual bool setLoopCount(std::int32_t count) = 0;
  virtual float getVolume() = 0;
  virtual void setVolume(float volume) = 0;
  virtual float getFrequency() = 0;
  virtual void setFrequency(float hz) = 0;
  virtual void set3DAttributes(const float position[3], const float velocity[3]) = 0;
  virtual void setEventListener(EventListener* listener) = 0;
  virtual void setRollOffCurve(RollOffCurve* curve) = 0;
  // Stops the voice and deletes it into the sound pool.
  virtual void release() = 0;
};

}  // namespace sound
