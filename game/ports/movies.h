#pragma once

#include <cstdint>

namespace game::ports {

// One running instance of a vector movie, as the level drives it.
class Movie {
 public:
  virtual void update(float dt) = 0;
  virtual bool isPlaying() const = 0;
  virtual void playLabel(const char* label, std::int32_t a, std::int32_t b) = 0;
  virtual void playLabels(const char* from, const char* to, std::int32_t mode) = 0;
  virtual void setText(const char* nodePath, const char* text) = 0;
  virtual void render() = 0;

 protected:
  ~Movie() = default;
};

// The movie cache of the flash player, which is built above the game world;
// without it the level has no movies.
class Movies {
 public:
  // An instance of the cached movie, null when there is none.
  virtual Movie* acquire(const char* name) = 0;
  // The instance and the cached movie of that name; an instance goes back to
  // the port it came from, also once that port is no longer installed.
  virtual void release(Movie* movie, const char* name) = 0;
  // Flushes the HUD renderer after a movie was drawn.
  virtual void flushHud() {}

 protected:
  ~Movies() = default;
};

void installMovies(Movies* movies);
Movies* movies();

}  // namespace game::ports
