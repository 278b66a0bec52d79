#pragma once

#include <cstdint>

#include "app/orn/game_event_handler.h"
#include "core/cstl/array_runtime.h"
#include "core/cstl/singleton.h"
#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/raw_pointer.h"

namespace orn {

// The game's event hub: every event raised on it is passed on, unchanged, to
// each registered handler in registration order. Sixteen events can also be
// raised as calls (the rpc members below, in their index order) through the
// call group the hub joins, and then reach the handlers when that group is
// drained. The hub neither owns nor deletes its handlers.
class GameEventManager : public cstl::Singleton<GameEventManager>,
                         public virtual GameEventHandler,
                         public net::rpc::Addressable<GameEventManager> {
 public:
  static constexpr std::uint32_t kMaxHandlers = 32;

  GameEventManager();
  ~GameEventManager() override;

  // True when the handler is registered afterwards; false for null, for the
  // hub itself (it would hear its own events for ever) and when the list is full.
  bool addHandler(GameEventHandler* handler);
  // A handler removed during a fan-out misses the rest of that event, and
  // every other handler still receives it. False when it was not registered.
  bool removeHandler(GameEventHandler* handler);
  std::uint32_t handlerCount() const { return handlers_.count(); }

#define ORN_FAN_OUT(name, params, args) void name params override;
  ORN_SIGNAL_EVENTS(ORN_FAN_OUT)
  ORN_GAME_EVENTS(ORN_FAN_OUT)
  ORN_VIDEO_EVENTS(ORN_FAN_OUT)
  ORN_NAVIGATION_EVENTS(ORN_FAN_OUT)
  ORN_LOBBY_EVENTS(ORN_FAN_OUT)
#undef ORN_FAN_OUT

  net::rpc::Method0<GameEventManager> rpcOnDeviceLost{"onDeviceLost", &GameEventManager::onDeviceLost};
  net::rpc::Method0<GameEventManager> rpcOnDeviceRestored{"onDeviceRestored", &GameEventManager::onDeviceRestored};
  net::rpc::Method2<GameEventManager, std::uint32_t, bool> rpcOnNpScoreContextInitFinished{
      "onNpScoreContextInitFinished", &GameEventManager::onNpScoreContextInitFinished};
  // The scores table travels as its address: only calls inside the process
  // carry it. The last argument is a counted object (null for none) whose
  // reference the call holds to keep the table alive until the handlers have
  // it; it is released once they have.
  net::rpc::Method4<GameEventManager, std::uint32_t, net::rpc::RawPointer, int, net::rpc::RawPointer>
      rpcOnNpScoreInitFinished{"onNpScoreInitFinished", &GameEventManager::scoreInitFinished};
  net::rpc::Method3<GameEventManager, std::uint32_t, bool, int> rpcOnNpScoreLocalUpdated{
      "onNpScoreLocalUpdated", &GameEventManager::onNpScoreLocalUpdated};
  net::rpc::Method3<GameEventManager, std::uint32_t, bool, int> rpcOnNpScoreLocalSubmitted{
      "onNpScoreLocalSubmitted", &GameEventManager::onNpScoreLocalSubmitted};
  net::rpc::Method3<GameEventManager, std::uint32_t, bool, int> rpcOnNpScoreTableUpdated{
      "onNpScoreTableUpdated", &GameEventManager::onNpScoreTableUpdated};
  net::rpc::Method1<GameEventManager, bool> rpcOnNpTusWriteFinished{"onNpTusWriteFinished",
                                                                    &GameEventManager::onNpTusWriteFinished};
  net::rpc::Method1<GameEventManager, const char*> rpcOnNpTusReadFinished{"onNpTusReadFinished",
                                                                          &GameEventManager::onNpTusReadFinished};
  net::rpc::Method0<GameEventManager> rpcOnAllMachinesAreLoaded{"onAllMachinesAreLoaded",
                                                                &GameEventManager::onAllMachinesAreLoaded};
  net::rpc::Method0<GameEventManager> rpcOnLobbyDeactivated{"onLobbyDeactivated",
                                                            &GameEventManager::onLobbyDeactivated};
  net::rpc::Method1<GameEventManager, bool> rpcOnPSNConnect{"onPSNConnect", &GameEventManager::onPSNConnect};
  net::rpc::Method0<GameEventManager> rpcOnMPGameInitAndStartGame{"onMPGameInitAndStartGame",
                                                                  &GameEventManager::onMPGameInitAndStartGame};
  net::rpc::Method1<GameEventManager, const char*> rpcOnNetworkDisconnect{"onNetworkDisconnect",
                                                                          &GameEventManager::onNetworkDisconnect};
  net::rpc::Method0<GameEventManager> rpcOnSystemMenuOpen{"onSystemMenuOpen", &GameEventManager::onSystemMenuOpen};
  net::rpc::Method0<GameEventManager> rpcOnSystemMenuClose{"onSystemMenuClose", &GameEventManager::onSystemMenuClose};

 private:
  struct Walk;

  void scoreInitFinished(std::uint32_t context, net::rpc::RawPointer table, int result, net::rpc::RawPointer hold);
  template <typename Interface, typename... P, typename... A>
  void fanOut(void (Interface::*operation)(P...), A... args);

  cstl::ArrayRuntime<GameEventHandler*> handlers_;
  Walk* walks_ = nullptr;  // the fan-outs in progress, innermost first
};

}  // namespace orn
