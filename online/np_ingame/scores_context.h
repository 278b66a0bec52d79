#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/ref_object.h"
#include "online/np_ingame/scores_table.h"

namespace np_ingame {

// The scripts' leaderboards: 256 board slots, each holding one counted
// board. Made by createContext, it lives until the scripts call deleteSelf.
class ScoresContext : public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 500;
  static constexpr std::int32_t kBoardCount = 256;

  // Null, with no event, while the user is logged off; else a context that
  // has posted onNpScoreContextInitFinished(0, true).
  static ScoresContext* createContext(ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection());

  // A new board in the slot, letting go of the one there; an index outside
  // the slots does nothing.
  void createBoard(std::int32_t index);
  void deleteBoard(std::int32_t) {}
  // Releases the slots from the last down to the first, then frees the context.
  void deleteSelf();
  std::uint32_t getUniqueID() const { return 0; }

  // Null when the slot is empty or outside the slots.
  ScoresTable* board(std::int32_t index) const;

 private:
  explicit ScoresContext(ornp::HDL_TIMER_COLLECTION* timers);
  ~ScoresContext() override;

  cstl::RefPtr<ScoresTable> boards_[kBoardCount];
};

}  // namespace np_ingame
