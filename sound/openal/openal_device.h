#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/output.h"
#include "sound/intrusive_dlist.h"
#include "sound/system.h"
#include "sound/openal/base_sound_instance.h"
#include "sound/openal/channel.h"
#include "sound/openal/deferred_caller.h"
#include "sound/openal/openal_sound_listener.h"

namespace sound::win32::fmod {

class FmodBaseSoundInstance;

// The output device over OpenAL Soft: at most 100 channels, the listener, the
// live voices with their fades, and the ends of channels, which reach their
// voices' listeners right after the update that found them.
class Win32FmodDevice : public System {
 public:
  static constexpr std::uint32_t kMaxChannels = 100;

  Win32FmodDevice();
  ~Win32FmodDevice() override;

  bool init() override { return started_; }
  void update(float seconds) override;
  SoundResource* createSoundResource(const char* fileName, std::int32_t kind) override;
  SoundListener* getListener() override { return &listener_; }
  RollOffCurve* createRollOffCurve() override;

  // The device that exists, or null.
  static Win32FmodDevice* instance();

  // A free channel, or the quietest one, taken from its voice, which ends.
  Channel* acquireChannel();
  // Voices join at construction and leave at destruction.
  std::uint32_t addVoice(FmodBaseSoundInstance* voice);
  void removeVoice(FmodBaseSoundInstance* voice);
  // The voice a handle names, or null when it is gone.
  FmodBaseSoundInstance* findVoice(std::uint64_t handle) const;
  std::uint64_t handleOf(const FmodBaseSoundInstance* voice) const;

  void setListener(const float position[3], const float velocity[3], const float forward[3], const float up[3]);
  const float* listenerPosition() const { return listenerPosition_; }
  bool inUpdate() const { return inUpdate_; }
  // What the device mixes through.
  platform::audio::Output& output() { return output_; }
  std::uint32_t channelsInUse() const;

 private:
  struct HandleSlot {
    FmodBaseSoundInstance* voice = nullptr;
    std::uint32_t generation = 0;
  };
  using LiveList = IntrusiveDList<LiveVoiceItem>;

  // A channel that ended or was taken away: its voice hears of it now, or
  // after the update when one runs.
  void channelEnded(Channel& channel);
  void pollChannels();

  bool started_ = false;
  FmodSoundListener listener_;
  // The output opens after the deferred caller exists, and closes after the
  // channels have let their sources go.
  platform::audio::Output output_;
  DeferredCaller deferred_;
  Channel channels_[kMaxChannels];
  LiveList voices_;
  LiveVoiceItem* cursor_ = nullptr;
  std::vector<HandleSlot> handles_;
  std::vector<std::uint32_t> freeHandles_;
  float listenerPosition_[3] = {0, 0, 0};
  bool inUpdate_ = false;
};

}  // namespace sound::win32::fmod
