#include "app/orn/game_event_manager.h"

#include "core/cstl/ref_object.h"
#include "core/mem/allocation.h"

namespace orn {

// A fan-out in progress: the index of the next handler to call. Removals move
// it back with the handlers behind the removed one, so none of them is skipped.
struct GameEventManager::Walk {
  std::uint32_t next;
  Walk* outer;
};

GameEventManager::GameEventManager() : handlers_(mem::getSystemDefaultPool()) {
  handlers_.setCapacity(kMaxHandlers, mem::PoolRef::null(), mem::ownCodeAddress());
}

// Leave the group first, so that no drained call reaches a hub being torn down.
GameEventManager::~GameEventManager() { leaveGroup(); }

bool GameEventManager::addHandler(GameEventHandler* handler) {
  if (!handler || handler == static_cast<GameEventHandler*>(this)) return false;
  for (std::uint32_t i = 0; i < handlers_.count(); ++i)
    if (handlers_[i] == handler) return true;
  return handlers_.pushBack(handler);
}

bool GameEventManager::removeHandler(GameEventHandler* handler) {
  for (std::uint32_t i = 0; i < handlers_.count(); ++i) {
    if (handlers_[i] != handler) continue;
    handlers_.removeAt(i);
    for (Walk* walk = walks_; walk; walk = walk->outer)
      if (i < walk->next) --walk->next;
    return true;
  }
  return false;
}

// Handlers added during the walk are appended and receive the event in the same pass.
template <typename Interface, typename... P, typename... A>
void GameEventManager::fanOut(void (Interface::*operation)(P...), A... args) {
  Walk walk{0, walks_};
  walks_ = &walk;
  while (walk.next < handlers_.count()) {
    GameEventHandler* handler = handlers_[walk.next++];
    (handler->*operation)(args...);
  }
  walks_ = walk.outer;
}

#define ORN_AFTER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
#define ORN_FAN_OUT(name, params, args) \
  void GameEventManager::name params { fanOut(&GameEventHandler::name ORN_AFTER_COMMA args); }
ORN_SIGNAL_EVENTS(ORN_FAN_OUT)
ORN_GAME_EVENTS(ORN_FAN_OUT)
ORN_VIDEO_EVENTS(ORN_FAN_OUT)
ORN_NAVIGATION_EVENTS(ORN_FAN_OUT)
ORN_LOBBY_EVENTS(ORN_FAN_OUT)
#undef ORN_AFTER_COMMA
#undef ORN_FAN_OUT

void GameEventManager::scoreInitFinished(std::uint32_t context, net::rpc::RawPointer table, int result,
                                         net::rpc::RawPointer hold) {
  onNpScoreInitFinished(context, table.as<np_ingame::ScoresTable>(), result);
  if (cstl::RefObject* held = hold.as<cstl::RefObject>()) held->release();
}

}  // namespace orn
