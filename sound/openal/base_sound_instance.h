#pragma once

#include <cstdint>

#include "sound/intrusive_dlist.h"
#include "sound/sound_instance.h"

namespace sound {
class SoundResource;
}

namespace sound::win32::fmod {

class BaseSoundResource;
class Channel;
class ChannelFactory;

// The tag of a voice's links on the device's list of live voices.
struct LiveVoiceTag {
  static constexpr const char* kRttiName = "sound::win32::fmod::LiveVoiceTag";
};

class BaseSoundInstance;
using LiveVoiceItem = IntrusiveDListItem<BaseSoundInstance, LiveVoiceTag>;
using ResourceVoiceItem = IntrusiveDListItem<BaseSoundInstance, Dummy>;

// A voice of the output device: on the device's live list from construction to
// destruction, and on its resource's list until the resource lets it go.
class BaseSoundInstance : public SoundInstance, public LiveVoiceItem, public ResourceVoiceItem {
 public:
  static constexpr const char* kRttiName = "sound::win32::fmod::BaseSoundInstance";

  // Advances a fade by the frame's time.
  virtual void update(float seconds) = 0;
  // Plays from another resource from now on; a null resource stops the voice.
  virtual bool setResource(SoundResource* resource) = 0;
  virtual std::uint32_t typeId() const;
};

// A voice that plays through the output's channels: keeps its volume,
// frequency, loop count and curve for every channel it starts, fades, and
// tells its listener of ends.
class FmodBaseSoundInstance : public BaseSoundInstance {
 public:
  FmodBaseSoundInstance();
  ~FmodBaseSoundInstance() override;

  bool play() override;
  void pause() override;
  void stop() override;
  bool fade(float startVolume, float targetVolume, float seconds, std::int32_t unused,
            std::uint32_t userData) override;
  void setPaused(bool paused) override;
  bool isPaused() override;
  bool isStopped() override;
  bool isFading() override { return fadeLeft_ > 0; }
  float getPosition(std::int32_t unit) override;
  bool setPosition(float value, std::int32_t unit) override;
  void rewind() override;
  bool setLoopCount(std::int32_t count) override;
  float getVolume() override { return volume_; }
  void setVolume(float volume) override;
  float getFrequency() override { return frequency_; }
  void setFrequency(float hz) override;
  void setEventListener(EventListener* listener) override { listener_ = listener; }
  void setRollOffCurve(RollOffCurve* curve) override { rollOffCurve_ = curve; }
  void release() override;
  void update(float seconds) override;
  bool setResource(SoundResource* resource) override;

  // The end of the voice's channel: the listener hears of it when notify is set.
  virtual void onChannelEnd(bool notify);

  // The device took the channel back (it ended or was stolen); the end itself
  // comes through onChannelEnd.
  void loseChannel() { channel_ = nullptr; }
  Channel* channel() const { return channel_; }
  std::uint32_t handleIndex() const { return handleIndex_; }

 protected:
  // Reads the factory's defaults; the derived voice calls it once its factory is built.
  void takeDefaults();
  virtual ChannelFactory& factory() = 0;
  virtual const ChannelFactory& factory() const = 0;
  // The resource whose list holds this voice.
  virtual BaseSoundResource* owningResource() = 0;

 private:
  bool startChannel(bool paused);
  void endFade();

  Channel* channel_ = nullptr;
  std::int32_t state_ = 1;  // 0 while a channel is held, 1 without one
  float volume_ = 0;
  float frequency_ = 0;
  std::int32_t loopCount_ = 0;
  RollOffCurve* rollOffCurve_ = nullptr;
  float fadeTarget_ = 0;
  float fadeLeft_ = 0;
  EventListener* listener_ = nullptr;
  std::uint32_t listenerData_ = 0;
  std::uint32_t handleIndex_ = 0;
};

}  // namespace sound::win32::fmod
