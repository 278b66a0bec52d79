#include "online/np_ingame/scores_context.h"

#include <new>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/buffer.h"

namespace np_ingame {

ScoresContext* ScoresContext::createContext(ornp::HDL_TIMER_COLLECTION* timers) {
  if (!service::loggedOn()) return nullptr;
  return new (std::nothrow) ScoresContext(timers);
}

ScoresContext::ScoresContext(ornp::HDL_TIMER_COLLECTION* timers) : ornp::HDL_TIMER(kTimerOrder, timers) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpScoreContextInitFinished.call(0, true, net::rpc::ManagerBuffer::instance());
}

// A board that an undelivered event still holds outlives its slot, cut off
// from the context and its answers.
ScoresContext::~ScoresContext() {
  for (std::int32_t i = kBoardCount - 1; i >= 0; --i) {
    if (boards_[i]) boards_[i]->detach();
    boards_[i].reset();
  }
}

void ScoresContext::deleteSelf() { delete this; }

void ScoresContext::createBoard(std::int32_t index) {
  if (index < 0 || index >= kBoardCount) return;
  if (boards_[index]) boards_[index]->detach();
  boards_[index] = new (std::nothrow) ScoresTable(this, index);
}

ScoresTable* ScoresContext::board(std::int32_t index) const {
  return index >= 0 && index < kBoardCount ? boards_[index].get() : nullptr;
}

}  // namespace np_ingame
