#pragma once

namespace game {

namespace ports {
class Movie;
class Movies;
}  // namespace ports

// The level's instance of the trophy movie. The level is made before the
// flash player's movie port comes up, so the instance is asked for when it
// is first needed, once of each port; it goes back to the port it came from.
class TrophyMovie {
 public:
  TrophyMovie() = default;
  TrophyMovie(const TrophyMovie&) = delete;
  TrophyMovie& operator=(const TrophyMovie&) = delete;
  ~TrophyMovie() { release(); }

  // Null without a port or when the port has no such movie.
  ports::Movie* get();
  void release();

 private:
  ports::Movies* source_ = nullptr;
  ports::Movie* movie_ = nullptr;
};

}  // namespace game
