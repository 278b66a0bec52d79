#pragma once

#include <cstdint>

#include "sound/engine/audio_instance.h"

namespace sound::engine {

class BlendAudioResource;
class EmitterParameters;

// Plays one instance of every child of a blend resource together. The
// children have no owner: their ends go unreported and the blend plays on
// until it is stopped. A child that could not be made leaves an empty entry.
class BlendAudioInstance : public AudioInstance {
 public:
  // Null when the allocator or the sound pool has no room.
  static BlendAudioInstance* create(BlendAudioResource* resource, const EmitterParameters& parameters);

  explicit BlendAudioInstance(BlendAudioResource* resource);
  ~BlendAudioInstance() override;

  // True when any child played.
  bool resume() override;
  bool play(float fadeIn, std::int32_t pass) override;
  void stop() override;
  void pause() override;
  // Stops at once; no fade.
  bool fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) override;
  void set3DAttributes(const float position[4], const float velocity[4]) override;
  bool isPaused() override { return state_ == kStatePaused; }
  bool isStopped() override { return state_ == kStateStopped; }
  std::uint32_t state() override { return state_; }
  void update() override;
  void refreshParameters() override;
  void release() override;

  std::uint32_t childCount() const { return childCount_; }
  AudioInstance* child(std::uint32_t i) const { return children_[i]; }

 private:
  bool makeChildren(const EmitterParameters& parameters);

  AudioInstance** children_ = nullptr;
  std::uint32_t childCount_ = 0;
  // Stopped until first played, as a simple instance.
  std::uint32_t state_ = kStateStopped;
};

}  // namespace sound::engine
