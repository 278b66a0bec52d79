/*
 * Answers play and pause by changing a state alone; pausing a stopped voice leaves it stopped, and
 * release() deletes the voice itself.
 */
#include "sound/null_sound_instance.h"

#include "core/mem/allocation.h"
#include "sound/system.h"

namespace sound {

bool NullSoundInstance::play() {
  state_ = kPlaying;
  return true;
}

void NullSoundInstance::pause() {
  if (state_ == kPlaying) state_ = kPaused;
}

void NullSoundInstance::setPaused(bool paused) {
  if (paused)
    pause();
  else
    play();
}

void NullSoundInstance::release() { mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress()); }

}  // namespace sound
