#pragma once

#include <cstdint>

namespace sound {
class SoundResource;
}

namespace sound::win32::fmod {

class Channel;
class FmodBaseSoundInstance;
class MemorySoundResource;
class Stream;
class StreamedSoundResource;

// Where a voice's channels come from.
class ChannelFactory {
 public:
  virtual ~ChannelFactory() = default;
  // A channel holding the sound, paused; null when none can be had.
  virtual Channel* createChannel(FmodBaseSoundInstance* owner) = 0;
  virtual bool setResource(SoundResource* resource) = 0;
  virtual float defaultVolume() const = 0;
  virtual float defaultFrequency() const = 0;
  virtual std::uint32_t lengthMs() const = 0;
};

// Voices on the listener.
struct Fmod2DPositionable {
  static constexpr bool k3D = false;
  void place(Channel&) const {}
  void setAttributes(const float*, const float*) {}
};

// Voices in the world, with the place each new channel starts at.
struct Fmod3DPositionable {
  static constexpr bool k3D = true;
  void place(Channel& channel) const;
  void setAttributes(const float position[3], const float velocity[3]);
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
};

// Plays the resource's decoded sound of the policy's kind.
template <typename Positionable>
class MemoryChannelFactory : public Positionable, public ChannelFactory {
 public:
  explicit MemoryChannelFactory(MemorySoundResource* resource) : resource_(resource) {}
  Channel* createChannel(FmodBaseSoundInstance* owner) override;
  bool setResource(SoundResource* resource) override;
  float defaultVolume() const override;
  float defaultFrequency() const override;
  std::uint32_t lengthMs() const override;

 private:
  MemorySoundResource* resource_;
};

// Opens a stream of its own and plays it.
template <typename Positionable>
class StreamedChannelFactory : public Positionable, public ChannelFactory {
 public:
  explicit StreamedChannelFactory(StreamedSoundResource* resource);
  ~StreamedChannelFactory() override;
  StreamedChannelFactory(const StreamedChannelFactory&) = delete;
  StreamedChannelFactory& operator=(const StreamedChannelFactory&) = delete;
  Channel* createChannel(FmodBaseSoundInstance* owner) override;
  bool setResource(SoundResource* resource) override;
  float defaultVolume() const override { return defaultVolume_; }
  float defaultFrequency() const override { return defaultFrequency_; }
  std::uint32_t lengthMs() const override;

 private:
  Stream* stream_ = nullptr;
  StreamedSoundResource* resource_;
  // A stream that does not open leaves a voice at full volume that never plays.
  float defaultVolume_ = 1;
  float defaultFrequency_ = 0;
};

extern template class MemoryChannelFactory<Fmod2DPositionable>;
extern template class MemoryChannelFactory<Fmod3DPositionable>;
extern template class StreamedChannelFactory<Fmod2DPositionable>;
extern template class StreamedChannelFactory<Fmod3DPositionable>;

}  // namespace sound::win32::fmod
