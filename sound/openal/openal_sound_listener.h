#pragma once

#include "sound/system.h"

namespace sound::win32::fmod {

// The output's listener; voices are placed and attenuated against it.
class FmodSoundListener : public SoundListener {
 public:
  void setAttributes(const float position[3], const float velocity[3], const float forward[3],
                     const float up[3]) override;
};

}  // namespace sound::win32::fmod
