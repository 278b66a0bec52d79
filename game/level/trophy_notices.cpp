/*
 * Queues award notices and feeds them to the movie one by one, taking the next on an update that
 * finds the movie stopped.
 */
#include "game/level/trophy_notices.h"

#include <cstring>

#include "game/ports/movies.h"

namespace game {

void TrophyNotices::show(std::int32_t award, const char* text) {
  TrophyNotice notice{award, {}};
  // The buffer starts zeroed and its last byte is never written, so a 40-character text ends up as
  // 31 characters and a terminator.
  if (text) std::strncpy(notice.text, text, TrophyNotice::kTextCapacity - 1);
  queue_.push_back(notice);
}

void TrophyNotices::update(float dt, ports::Movie* movie) {
  if (!movie) return;
  movie->update(dt);
  if (movie->isPlaying() || queue_.empty()) return;
  const TrophyNotice& notice = queue_.front();
  movie->playLabel("scroll_trophy", notice.award, notice.award);
  movie->playLabels("start_scren_anim", "end_scren_anim", 0);
  movie->setText("bronze_champion_txt", notice.text);
  queue_.pop_front();
}

}  // namespace game
