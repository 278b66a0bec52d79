// The race over the network, the virus-run report and the respawn points.
#include <cmath>

#include "app/orn/game_event_manager.h"
#include "game/gs/game_stat_importer.h"
#include "game/gs/virus_run.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"

namespace gs {

namespace {

orn::GameEventManager* hub() { return orn::GameEventManager::get(); }

// With no network layer this answers false, so calls that claim to come from the server are
// dropped.
bool sessionActive() {
  const game::ports::Network* network = game::ports::network();
  return network && network->sessionActive();
}

// What the server sends: taken on a machine whose session is active, from the server's link.
bool fromServer(const NetSender& from) { return from.server && sessionActive(); }
// Adds the session mode to the link test, so a machine in any other mode ignores the call.
bool fromServerToClient(const NetSender& from) {
  return fromServer(from) && game::ports::sessionMode() == game::ports::kClient;
}
// What a client sends the server about its own player.
bool fromPlayersMachine(const NetSender& from, std::uint32_t player) {
  // The sender must be the machine the network lists for that player, so one client cannot speak
  // for another's car. A negative machine is refused before the comparison and so cannot match a
  // negative lookup result.
  const game::ports::Network* network = game::ports::network();
  return network && game::ports::sessionMode() == game::ports::kServer && from.machine >= 0 &&
         network->machineOfPlayer(player) == from.machine;
}

}  // namespace

// The message carries the total and not a step, so receiving it twice leaves the same distance.
void GameStatImporter::applyNetDistance(const NetSender& from, std::uint32_t player, float distance) {
  if (!fromServer(from)) return;
  if (VehicleStat* s = blockOfPlayer(player)) s->drivenDistance = distance;
}

void GameStatImporter::applyNetPlace(const NetSender& from, std::uint32_t player, std::uint8_t place) {
  if (!fromServer(from)) return;
  VehicleStat* s = blockOfPlayer(player);
  if (!s) return;
  // Stored before the event is raised, so a handler that reads the block finds the new place. It
  // is kept even when there is no event manager.
  s->place = place;
  if (orn::GameEventManager* h = hub()) h->onVehiclePlaceChanged(s->vehicle, place);
}

void GameStatImporter::applyNetLap(const NetSender& from, std::uint32_t player, std::uint8_t completedLaps,
                                   std::uint8_t lap) {
  if (!fromServer(from)) return;
  if (VehicleStat* s = blockOfPlayer(player)) {
    s->completedLaps = completedLaps;
    s->lap = lap;
  }
}

// Leaves the car's block as it is: the finish reaches this client only as an event carrying the
// server's time.
void GameStatImporter::applyNetFinished(const NetSender& from, std::uint32_t player, float time) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player))
    if (orn::GameEventManager* h = hub()) h->onVehicleFinished(s->vehicle, time);
}

void GameStatImporter::applyNetWrongWay(const NetSender& from, std::uint32_t player) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player))
    if (orn::GameEventManager* h = hub()) h->onVehicleWrongWay(s->vehicle, false);
}

void GameStatImporter::applyNetRightWay(const NetSender& from, std::uint32_t player) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player))
    if (orn::GameEventManager* h = hub()) h->onVehicleRightWay(s->vehicle);
}

void GameStatImporter::applyNetAcquiredBomb(const NetSender& from, std::uint32_t player) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player)) game::ports::vehicles()->acquireBomb(s->vehicle);
}

void GameStatImporter::applyNetReleasedBomb(const NetSender& from, std::uint32_t player) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player)) game::ports::vehicles()->releaseBomb(s->vehicle);
}

void GameStatImporter::applyNetExploded(const NetSender& from, std::uint32_t player) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player)) game::ports::vehicles()->explode(s->vehicle);
}

void GameStatImporter::applyNetVirusStats(const NetSender& from, std::uint32_t player, std::int32_t value,
                                          float time) {
  if (!fromServerToClient(from)) return;
  if (VehicleStat* s = blockOfPlayer(player))
    if (orn::GameEventManager* h = hub()) h->onPlayerVirusStatsUpdate(s->vehicle, value, time);
}

void GameStatImporter::applyNetAnimCameraFinished(const NetSender& from, std::uint32_t player) {
  if (!fromPlayersMachine(from, player)) return;
  if (VehicleStat* s = blockOfPlayer(player))
    if (orn::GameEventManager* h = hub()) h->onAnimCameraFinished(s->vehicle);
}

void GameStatImporter::applyNetReadyToRestart(const NetSender& from, std::uint32_t player) {
  if (!fromPlayersMachine(from, player)) return;
  // The sender test has already established server mode, so this call takes the server branch of
  // readyToRestart and raises the event instead of sending again.
  if (VehicleStat* s = blockOfPlayer(player)) readyToRestart(s->vehicle);
}

void GameStatImporter::reportVirusStats(float dt, bool force) {
  if (!game::isVirusRunActive()) return;
  // Time gathers only while a virus run is active. The clock later returns to 0 and keeps no
  // remainder: 0.9 plus a step of 0.25 reports at 1.15, and the next second counts from 0. A
  // forced report restarts the second too.
  virusClock_ += dt;
  if (!force && virusClock_ < 1.0f) return;
  game::ports::Vehicles* vehicles = game::ports::vehicles();
  game::ports::Network* network = game::ports::network();
  const int cars = vehicles ? vehicles->vehicleCount() : 0;
  for (int i = 0; i < cars; ++i) {
    game::Vehicle* car = vehicles->vehicleAt(i);
    if (!car || vehicles->holdsBomb(car)) continue;
    const double now = network ? static_cast<double>(network->networkTime()) * 0.000001 : 0.0;
    // Subtracted in double and narrowed only afterwards. A float near 100000 moves in steps of
    // about 0.008, so narrowing the clock first would coarsen the difference.
    const auto elapsed = static_cast<float>(now - static_cast<double>(game::virusRunStartTime()));
    if (orn::GameEventManager* h = hub()) h->onPlayerVirusStatsUpdate(car, 0, elapsed);
    if (network) network->broadcastPlayerVirusStatsUpdate(network->findPlayerIdByName(vehicles->playerName(car)), 0,
                                                          elapsed);
  }
  virusClock_ = 0.0f;
}

void GameStatImporter::readyToRestart(game::Vehicle* car) {
  game::ports::Vehicles* vehicles = game::ports::vehicles();
  if (!car || !vehicles) return;
  const int mode = game::ports::sessionMode();
  // The server raises the event itself, while a client sends its player id and raises nothing
  // here. The server's applyNetReadyToRestart then runs this same method for that car.
  if (mode == game::ports::kServer) {
    if (orn::GameEventManager* h = hub()) h->onReadyToRestartVirusRun(car);
  } else if (mode == game::ports::kClient) {
    if (game::ports::Network* network = game::ports::network())
      network->sendReadyToRestartVirusRun(network->findPlayerIdByName(vehicles->playerName(car)));
  }
  // Runs in every session mode, after the event or the message.
  vehicles->releaseBomb(car);
}

// Each way to fail returns before placement is written, and the car's progress changes only at the
// end, under commit. Without commit this is a pure query.
bool GameStatImporter::findRespawnPoint(game::Vehicle* car, math::Matrix44* placement, bool fromHistory,
                                        bool commit) {
  VehicleStat* s = block(car);
  // The block is tested before its head is read, so the order of these tests matters. A respawn
  // ahead also needs at least one checkpoint passed, although it does not use the ring.
  if (!active_ || !data_ || data_->mode == GameStatEIData::kNoTracking || !s || s->checkpointHead == -1 ||
      !placement)
    return false;
  // The slot after the newest, wrapping at 20: head 4 gives slot 5, head 19 gives slot 0.
  const Checkpoint& oldest = s->checkpoints[(s->checkpointHead + 1) % VehicleStat::kCheckpoints];
  math::Matrix44 chosen = oldest.respawn;
  const car_path::ProfileEntryEx* entry = oldest.entry;
  if (!fromHistory) {
    // A car not yet matched to an entry searches from the start of the path.
    const car_path::ProfileNode* start = nodeAt(s->currentEntry == -1 ? 0 : s->currentEntry);
    if (!start) return false;
    const car_path::ProfileEntryEx* ahead = nullptr;
    const car_path::ProfileNode* node = start;
    int met = 0;
    // Starting at 1 leaves out the car's own entry and stops after one round. On a path of 100
    // entries, all with wheels down, a car at 95 wraps past the end and gets entry 8. If fewer
    // than 13 qualify, the last one met is used; if none does, the search fails.
    for (std::int32_t k = 1; k < entryCount() && met < kCheckpointsAhead; ++k) {
      node = node->next ? node->next : data_->path.entries.head();
      if (!node->value.allWheelsOnGround) continue;
      ahead = &node->value;
      ++met;
    }
    if (!ahead) return false;
    chosen = ahead->transform;
    entry = ahead;
  }
  // Row 1 is the up axis and row 3 the position, so the lift follows the car's tilt and not the
  // world's vertical. With up (0.6, 0.8, 0), position (10, 2, 5) becomes (10.6, 2.8, 5).
  for (int k = 0; k < 3; ++k) chosen.m[3][k] += chosen.m[1][k];
  *placement = chosen;
  if (commit) {
    advance(*s, *entry, 0.0f, false, true);
    // Brings the lap-volume state into line with a car facing forward again: if the last volume
    // was 2 with the reversed mark set and the last forward one was 3, it becomes 3 with the mark
    // cleared.
    s->lastLapVolume = s->lastForwardLapVolume;
    s->reversedLapVolume = false;
  }
  return true;
}

}  // namespace gs
