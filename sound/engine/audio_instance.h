#pragma once

#include <cstdint>

#include "sound/intrusive_dlist.h"

namespace sound::engine {

class AudioEventListener;
class AudioResource;

// The tag of an audio instance's links on its resource's list of live instances.
struct PlayListStorable {
  static constexpr const char* kRttiName = "sound::engine::PlayListStorable";
};

class AudioInstance;
using PlayListItem = IntrusiveDListItem<AudioInstance, PlayListStorable>;
using PlayList = IntrusiveDList<PlayListItem>;

// State bits of an instance.
enum AudioState : std::uint32_t { kStatePlaying = 1, kStateStopped = 2, kStatePaused = 4, kStateFadingOut = 8 };

// One playing of a node of the sound tree on an emitter. It is on its
// resource's list of live instances from construction to destruction.
class AudioInstance : public PlayListStorable, public PlayListItem {
 public:
  static constexpr const char* kRttiName = "sound::engine::AudioInstance";

  explicit AudioInstance(AudioResource* resource);
  AudioInstance(const AudioInstance&) = delete;
  AudioInstance& operator=(const AudioInstance&) = delete;
  virtual ~AudioInstance();

  virtual std::uint32_t typeId() const;
  virtual bool resume() = 0;
  virtual void stop() = 0;
  virtual void pause() = 0;
  // pass goes through to the voice's fade, which ignores it.
  virtual bool play(float fadeIn, std::int32_t pass) = 0;
  // mode (kFadeStop or kFadePause) comes back to the owner when the fade ends.
  virtual bool fadeOut(float seconds, std::int32_t pass, std::uint32_t mode) = 0;
  virtual void set3DAttributes(const float position[4], const float velocity[4]) = 0;
  virtual bool isPaused() = 0;
  virtual bool isStopped() = 0;
  virtual std::uint32_t state() = 0;
  virtual void update() = 0;
  // Sums the offsets and controls again; the random draws stay.
  virtual void refreshParameters() = 0;
  // Destroys the instance and gives its block back to its allocator.
  virtual void release() = 0;

  AudioResource* resource() const { return resource_; }
  AudioEventListener* owner() const { return owner_; }
  void setOwner(AudioEventListener* owner) { owner_ = owner; }

 private:
  AudioResource* resource_;
  AudioEventListener* owner_ = nullptr;
};

}  // namespace sound::engine
