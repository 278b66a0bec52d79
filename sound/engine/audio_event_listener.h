#pragma once

#include <cstdint>

namespace sound::engine {

class AudioInstance;

// Ways a fade-out ends: the instance stops, or pauses.
enum FadeMode : std::uint32_t { kFadeStop = 2, kFadePause = 4 };

// Told by an audio instance it owns that a fade finished or that it ended.
class AudioEventListener {
 public:
  virtual ~AudioEventListener() = default;
  virtual void onInstanceFadeDone(AudioInstance* instance, std::uint32_t mode) = 0;
  virtual void onInstanceEnded(AudioInstance* instance) = 0;
};

}  // namespace sound::engine
