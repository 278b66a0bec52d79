#pragma once

#include <cstdint>

#include "sound/engine/audio_event_listener.h"
#include "sound/engine/audio_instance.h"

namespace sound::engine {

class EmitterParameters;

// Plays the items of a player P one after another: P's nextItem names each
// when the one before has ended. repeatCount more follow the first; -1
// plays on without end. It reports its child's state.
template <typename P>
class CompositeAudioInstance : public AudioInstance, public AudioEventListener {
 public:
  // Null when the allocator has no room.
  static CompositeAudioInstance* create(P* player, const EmitterParameters& parameters, std::int32_t repeatCount);

  CompositeAudioInstance(P* player, const EmitterParameters& parameters, std::int32_t repeatCount);
  ~CompositeAudioInstance() override;

  // Without a child these make one first; false when none could be made.
  bool resume() override;
  bool play(float fadeIn, std::int32_t pass) override;
  void stop() override;
  void pause() override;
  bool fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) override;
  // Kept for the children made later, too.
  void set3DAttributes(const float position[4], const float velocity[4]) override;
  bool isPaused() override;
  bool isStopped() override { return child_ == nullptr; }
  std::uint32_t state() override;
  void update() override;
  void refreshParameters() override;
  void release() override;

  void onInstanceFadeDone(AudioInstance* child, std::uint32_t mode) override;
  void onInstanceEnded(AudioInstance* child) override;

  AudioInstance* child() const { return child_; }

 private:
  bool makeChild();
  void releaseChild();

  AudioInstance* child_ = nullptr;
  P* player_;
  const EmitterParameters* emitterParameters_;
  std::int32_t repeatCount_;
  bool has3D_ = false;
  alignas(16) float position_[4] = {};
  alignas(16) float velocity_[4] = {};
};

class RandomShufflePlayerResource;
class RandomStandardPlayerResource;
template <int Loop>
class SequencePlayerResource;

extern template class CompositeAudioInstance<RandomShufflePlayerResource>;
extern template class CompositeAudioInstance<RandomStandardPlayerResource>;
extern template class CompositeAudioInstance<SequencePlayerResource<0>>;
extern template class CompositeAudioInstance<SequencePlayerResource<1>>;

}  // namespace sound::engine
