#pragma once

#include <cstdint>

#include "sound/engine/audio_event_listener.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

class AudioResource;

class ResourceInstance;
using ResourceInstanceListItem = IntrusiveDListItem<ResourceInstance>;
using ResourceInstanceList = IntrusiveDList<ResourceInstanceListItem>;

// The audio instances one audio resource plays on one emitter. It owns
// them: it advances them, drops the finished ones, and carries the stop,
// pause and resume requests with or without fades.
class ResourceInstance : public AudioEventListener, public ResourceInstanceListItem {
 public:
  // Null when the allocator has no room.
  static ResourceInstance* create(AudioResource* resource);

  explicit ResourceInstance(AudioResource* resource) : resource_(resource) {}
  ResourceInstance(const ResourceInstance&) = delete;
  ResourceInstance& operator=(const ResourceInstance&) = delete;
  ~ResourceInstance() override;

  // Adopts the instance; false, leaving it to the caller, when no list node can be had.
  bool add(AudioInstance* instance);
  // Advances every instance and releases those that stopped.
  void update();
  void releaseAll();
  // Takes the instance out and releases it; nothing when it is not here.
  void drop(AudioInstance* instance);
  // releaseAll, then back to the allocator.
  void destroy();
  // A fade of 0 acts at once; else every instance fades out first.
  void stop(float fadeSeconds);
  void pause(float fadeSeconds);
  // Plays every paused instance again, fading in over fadeSeconds when not 0.
  void resume(float fadeSeconds);
  void setAttributes(const float position[4], const float velocity[4]);
  // Every instance reads its controls again.
  void notifyParametersChanged();
  bool isIdle() const { return count_ == 0; }

  AudioResource* resource() const { return resource_; }
  std::int32_t count() const { return count_; }

  void onInstanceFadeDone(AudioInstance* instance, std::uint32_t mode) override;
  void onInstanceEnded(AudioInstance* instance) override;

 private:
  struct Node {
    AudioInstance* instance;
    Node* next;
  };
  // Unlinks node (after prev, or the head), frees it and releases its instance.
  void drop(Node* prev, Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  AudioResource* resource_;
  std::int32_t count_ = 0;
};

}  // namespace sound::engine
