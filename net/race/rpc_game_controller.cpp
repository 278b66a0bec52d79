#include "net/race/rpc_game_controller.h"

#include "app/orn/game_event_manager.h"
#include "game/gs/game_stat_importer.h"
#include "net/race/manager.h"

// The receiving side of the race calls. The server's race events count on a
// client only when its server sent them; a client's reports count on the
// server only from that client's own link and for that client's own player.
namespace rk7net {

namespace {

constexpr gs::NetSender kServerLink{true, -1};

// Hands a server's race event to the race statistics when it came to this client from its server.
template <typename... P, typename... A>
void applyFromServer(std::int32_t peer, void (gs::GameStatImporter::*apply)(const gs::NetSender&, P...), A... args) {
  Manager* m = Manager::get();
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  if (m && stats && m->fromServer(peer)) (stats->*apply)(kServerLink, args...);
}

// Hands a client's report to the race statistics when it speaks for the client's own player.
void applyFromOwnPlayer(std::int32_t peer, void (gs::GameStatImporter::*apply)(const gs::NetSender&, std::uint32_t),
                        std::uint32_t player) {
  Manager* m = Manager::get();
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  if (m && stats && m->fromOwnPlayer(peer, player)) (stats->*apply)(gs::NetSender{false, peer}, player);
}

}  // namespace

void RpcGameController::receiveClientIsLoaded(std::uint32_t player) {
  if (Manager* m = Manager::get()) m->receiveClientIsLoaded(peer_, player);
}

void RpcGameController::receiveAllMachinesAreLoaded() {
  if (Manager* m = Manager::get()) m->receiveAllMachinesAreLoaded(peer_);
}

void RpcGameController::receiveDistance(std::uint32_t player, float distance) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetDistance, player, distance);
}

void RpcGameController::receivePlace(std::uint32_t player, std::uint8_t place, std::uint32_t) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetPlace, player, place);
}

void RpcGameController::receiveLap(std::uint32_t player, std::uint8_t first, std::uint8_t second) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetLap, player, first, second);
}

void RpcGameController::receiveFinished(std::uint32_t player, float time) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetFinished, player, time);
}

void RpcGameController::receiveWrongWay(std::uint32_t player) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetWrongWay, player);
}

void RpcGameController::receiveRightWay(std::uint32_t player) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetRightWay, player);
}

void RpcGameController::receiveAcquiredBomb(std::uint32_t player) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetAcquiredBomb, player);
}

void RpcGameController::receiveReleasedBomb(std::uint32_t player) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetReleasedBomb, player);
}

void RpcGameController::receiveExploded(std::uint32_t player) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetExploded, player);
}

void RpcGameController::receiveVirusStats(std::uint32_t player, std::int32_t value, float time) {
  applyFromServer(peer_, &gs::GameStatImporter::applyNetVirusStats, player, value, time);
}

void RpcGameController::receiveAnimCameraFinished(std::uint32_t player) {
  applyFromOwnPlayer(peer_, &gs::GameStatImporter::applyNetAnimCameraFinished, player);
}

void RpcGameController::receiveReadyToRestart(std::uint32_t player) {
  applyFromOwnPlayer(peer_, &gs::GameStatImporter::applyNetReadyToRestart, player);
}

void RpcGameController::receiveAllAreReadyToRestart() {
  Manager* m = Manager::get();
  orn::GameEventManager* hub = orn::GameEventManager::get();
  if (m && hub && m->fromServer(peer_)) hub->onAllAreReadyToRestartVirusRun();
}

}  // namespace rk7net
