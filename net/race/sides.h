/*
 * Holds what a race keeps for each role: a server has an entry for each client slot, a client has
 * one set of links and one controller whose peer is the server.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "net/core/link.h"
#include "net/race/manager.h"
#include "net/race/player_id.h"
#include "net/race/rpc_game_controller.h"
#include "net/rpc/groups/via_single_link.h"

namespace rk7net {

// What the server keeps of one client.
struct RemoteMachine {
  RemoteMachine(std::int32_t index) : controller(index) {}  // NOLINT: the entries are listed by index

  // Declared before the controller, so it is destroyed after it.
  std::unique_ptr<net::rpc::groups::ViaSingleLink> group;
  net::core::LinkRef master;
  net::core::LinkRef slave;
  PlayerId playerId;
  RpcGameController controller;
  bool disconnected = false;
  std::uint32_t loadedCount = 0;
};

struct ServerSide {
  // Each value is its slot's own index, which the controller gives as its peer. The list must
  // match kMaxClients: an entry without a value does not compile, as RemoteMachine has no default
  // constructor.
  RemoteMachine machines[kMaxClients]{0, 1, 2, 3, 4, 5};
  PlayerId localPlayerId;
  char localPlayerName[kPlayerNameCapacity] = {};
};

struct ClientSide {
  std::unique_ptr<net::rpc::groups::ViaSingleLink> group;
  net::core::LinkRef master;
  net::core::LinkRef slave;
  RpcGameController controller{RpcGameController::kServer};
  PlayerId localPlayerId;
  PlayerId serverPlayerId;
  char localPlayerName[kPlayerNameCapacity] = {};
  bool disconnected = false;
};

}  // namespace rk7net
