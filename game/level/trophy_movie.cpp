#include "game/level/trophy_movie.h"

#include "game/level/trophy_notices.h"
#include "game/ports/movies.h"

namespace game {

ports::Movie* TrophyMovie::get() {
  if (movie_) return movie_;
  ports::Movies* movies = ports::movies();
  // A port that had no such movie is not asked every frame.
  if (!movies || movies == source_) return nullptr;
  source_ = movies;
  movie_ = movies->acquire(TrophyNotices::kMovieName);
  return movie_;
}

void TrophyMovie::release() {
  if (movie_) source_->release(movie_, TrophyNotices::kMovieName);
  movie_ = nullptr;
  source_ = nullptr;
}

}  // namespace game
