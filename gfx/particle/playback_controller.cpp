/*
 * Moves a playback time through the range from start to end, in a direction set by the play mode;
 * a time that leaves the range stops playback, wraps round or bounces back. Set the mode and the
 * range before restart(), which picks its starting end from both.
 */
#include "gfx/particle/playback_controller.h"

#include <cmath>

namespace part {

void PlaybackController::setMode(std::int32_t mode) {
  playMode = mode;
  direction = (mode == 1 || mode == 3) ? kBackward : (mode == 0 || mode == 2 || mode == 4) ? kForward : kNone;
}

void PlaybackController::restart() {
  if (playMode == 1 || playMode == 3)
    time = end;
  else if (playMode == 0 || playMode == 2 || playMode == 4)
    time = start;
  state = kPlaying;
}

void PlaybackController::advance(float delta) {
  if (direction == kBackward) delta = -delta;
  time += delta;
  float range = end - start;
  switch (playMode) {
    case 0:
    case 1:
      if (time < start || time > end) state = kStopped;
      break;
    case 2:
      if (time > end) time = range > 0 ? start + std::fmod(time - start, range) : start;
      break;
    case 3:
      if (time < start) time = range > 0 ? end - std::fmod(end - time, range) : start;
      break;
    case 4: {
      if (time >= start && time <= end) break;
      if (!(range > 0)) {
        time = start;
        break;
      }
      // An even number of whole ranges in the overshoot turns the direction round. Over 0 to 1
      // playing forward, 1.25 gives n = 0 and 0.75 backward; 2.25 gives n = 1 and 0.25, still
      // forward.
      float over = time < start ? start - time : time - end;
      auto n = static_cast<std::int64_t>(over / range);
      if (n % 2 == 0) direction = direction == kBackward ? kForward : kBackward;
      float r = std::fmod(over, range);
      time = direction == kForward ? start + r : end - r;
      break;
    }
    default:
      break;
  }
}

}  // namespace part
