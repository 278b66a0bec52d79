#pragma once

#include <cstdint>

namespace part {

// Where a particle effect's playback stands in normalised time, in one of the
// play modes of the parameter records.
struct PlaybackController {
  enum State : std::int32_t { kPlaying = 0, kPaused = 1, kStopped = 2 };
  enum Direction : std::int32_t { kForward = 0, kBackward = 1, kNone = 2 };

  void setMode(std::int32_t mode);
  void setRange(float first, float last) {
    start = first;
    end = last;
  }
  void restart();
  void setState(std::int32_t s) { state = s; }
  // Moves the time by delta in the playing direction; the cyclic modes wrap
  // and never stop, the others stop past either end. An empty cyclic range
  // holds the time at its start.
  void advance(float delta);

  std::int32_t state = kStopped;
  std::int32_t playMode = 0;
  std::int32_t direction = kNone;
  float time = 0;
  float start = 0;
  float end = 0;
};

}  // namespace part
