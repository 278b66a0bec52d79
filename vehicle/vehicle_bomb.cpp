// The virus run's bomb on a car: held from the network clock's time it was
// taken, reported by the server, exploding at the game's bomb time.
#include <algorithm>

#include "app/orn/game_event_manager.h"
#include "game/level/game_mode.h"
#include "game/ports/game_mode.h"
#include "game/ports/network.h"
#include "vehicle/vehicle.h"

namespace game {

namespace {

constexpr char kInfectedSound[] = "play_car_infected";
constexpr char kCuredSound[] = "stop_car_infected";
constexpr double kSecondsPerMicrosecond = 0.000001;

// The server's network, which reports what the bomb does; null elsewhere.
ports::Network* reportingServer() {
  ports::Network* network = ports::network();
  return network && network->sessionMode() == ports::kServer ? network : nullptr;
}

float bombTime() {
  const ports::GameModeSource* source = ports::gameModeSource();
  return source ? source->gameMode().bombTime : 0.0f;
}

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

}  // namespace

void Vehicle::acquireBomb() {
  if (holdsBomb_) return;
  if (ports::Network* server = reportingServer()) server->reportBombAcquired(server->findPlayerIdByName(name()));
  if (orn::GameEventManager* hub = events()) hub->onPlayerAcquiredBomb(this);
  holdsBomb_ = true;
  bombStart_ = ports::networkTime();
  bombElapsed_ = 0;
  bombLimit_ = bombTime();
  setOverlayColor(kInfectedColor);
  bombLookTimer_ = kBombLookTime;
  emitter_.postEvent(kInfectedSound);
}

void Vehicle::releaseBomb() {
  if (!holdsBomb_) return;
  if (ports::Network* server = reportingServer()) server->reportBombReleased(server->findPlayerIdByName(name()));
  if (orn::GameEventManager* hub = events()) hub->onPlayerReleasedBomb(this);
  holdsBomb_ = false;
  bombStart_ = 0;
  bombElapsed_ = 0;
  bombLimit_ = 0;
  bombLookTimer_ = 0;
  emitter_.postEvent(kCuredSound);
}

void Vehicle::detonateBomb() {
  if (holdsBomb_) {
    if (ports::Network* server = reportingServer()) server->reportBombDetonated(server->findPlayerIdByName(name()));
    explode();
  }
  releaseBomb();
}

// The explosion comes once, on the frame the time runs out, not on every
// frame after it until the run takes the bomb away.
void Vehicle::updateBomb() {
  if (!holdsBomb_) return;
  std::uint64_t now = ports::networkTime();
  float before = bombElapsed_;
  bombElapsed_ = now > bombStart_ ? static_cast<float>(static_cast<double>(now - bombStart_) * kSecondsPerMicrosecond)
                                  : 0.0f;
  orn::GameEventManager* hub = events();
  if (!(bombLimit_ > 0)) {
    if (hub) hub->onPlayerBombTimeUpdate(this, bombElapsed_);
    return;
  }
  if (before < bombLimit_ && bombElapsed_ >= bombLimit_ && reportingServer()) explode();
  if (hub) hub->onPlayerBombTimeUpdate(this, std::clamp(bombLimit_ - bombElapsed_, 0.0f, bombLimit_));
}

}  // namespace game
