/*
 * Passes a server's events on to a handler, builds such servers on a given port and holds at most
 * one of them for the game. createGameServer only returns a server; it is held once the caller
 * gives it to adopt, which owns it from then on. initNetwork must come first, as a server made
 * without the system is not ok.
 */
#include "net/console_network/game/game_server.h"

#include <new>

#include "net/console_network/system.h"

namespace con::game {

namespace {

_GameServer* gameServer = nullptr;

// Bit 4 is set as the game always set it; nothing reads it.
constexpr std::uint32_t kGameServerFlags = kFlagValid | kFlagMayConnect | 0x10 | kFlagMaxMessage;

}  // namespace

void _GameServer::onClientConnected(const SETTINGS& info, std::int32_t client) {
  // A null handler is allowed: the event is dropped.
  if (handler_) handler_->onClientConnected(info, client);
}

void _GameServer::onReceive(const void* data, std::uint32_t size, std::int32_t client) {
  if (handler_) handler_->onReceive(data, size, client);
}

void _GameServer::onNotify(std::int32_t value) {
  if (handler_) handler_->onNotify(value);
}

_GameServer* createGameServer(GameServerHandler* handler, std::uint16_t port) {
  SETTINGS settings;
  settings.flags = kGameServerFlags;
  settings.transport = kTransportTcpIp;
  settings.role = kRoleServer;
  settings.port = port;
  settings.maxMessage = kDefaultMaxMessage;
  auto* server = new (std::nothrow) _GameServer(handler, settings);
  if (server && !server->ok()) {
    delete server;
    return nullptr;
  }
  return server;
}

bool GameServerHolder::get() { return gameServer != nullptr; }

void GameServerHolder::adopt(_GameServer* server) {
  // Adopting the held server again would otherwise delete it and keep a dead pointer.
  if (server == gameServer) return;
  delete gameServer;
  gameServer = server;
}

void GameServerHolder::destroy() { adopt(nullptr); }

void initNetwork() { initSystem(); }

void shutdownNetwork() {
  // The held server goes before the system would delete it behind the holder's back.
  GameServerHolder::destroy();
  shutdownSystem();
}

}  // namespace con::game
