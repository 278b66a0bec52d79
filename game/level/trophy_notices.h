#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace game {

namespace ports {
class Movie;
}

struct TrophyNotice {
  static constexpr std::size_t kTextCapacity = 32;
  std::int32_t award;
  char text[kTextCapacity];  // 31 characters at most
};

// Unlocked trophies waiting for the trophy movie, shown one at a time in the
// order they came, each once the previous run of the movie ended.
class TrophyNotices {
 public:
  static constexpr const char* kMovieName = "I_hud_trophies";

  // The text is cut to 31 characters.
  void show(std::int32_t award, const char* text);
  // The movie advanced by dt; when it stands still, the next notice plays.
  void update(float dt, ports::Movie* movie);
  std::size_t pending() const { return queue_.size(); }

 private:
  std::deque<TrophyNotice> queue_;
};

}  // namespace game
