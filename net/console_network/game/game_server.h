#pragma once

#include <cstdint>

#include "net/console_network/server.h"

namespace con::game {

// Receives what a game server hears, with the server's arguments.
class GameServerHandler {
 public:
  virtual ~GameServerHandler() = default;
  virtual void onClientConnected(const SETTINGS& info, std::int32_t client) = 0;
  virtual void onReceive(const void* data, std::uint32_t size, std::int32_t client) = 0;
  virtual void onNotify(std::int32_t value) = 0;
};

// A server that hands its events to a handler, which outlives it.
class _GameServer : public SERVER {
 public:
  _GameServer(GameServerHandler* handler, const SETTINGS& settings) : SERVER(settings), handler_(handler) {}
  ~_GameServer() override { stopEvents(); }

  void onClientConnected(const SETTINGS& info, std::int32_t client) override;
  void onReceive(const void* data, std::uint32_t size, std::int32_t client) override;
  void onNotify(std::int32_t value) override;

 private:
  GameServerHandler* handler_;
};

// A game server listening on the port (of 127.0.0.1), or null when it is not ok.
_GameServer* createGameServer(GameServerHandler* handler, std::uint16_t port);

// The game's one game server. Nothing in the game makes one: the start-up
// only asks, so no socket listens unless a caller hands a server over.
class GameServerHolder {
 public:
  // Whether a game server exists; creates none.
  static bool get();
  // Takes the server (deleting one held before).
  static void adopt(_GameServer* server);
  static void destroy();
};

// The system at start-up and shutdown: the sockets and the tables.
void initNetwork();
void shutdownNetwork();

}  // namespace con::game
