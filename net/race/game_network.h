#pragma once

#include "game/ports/network.h"

namespace rk7net {

// What the game world asks of the network, answered by the race manager.
// Without a manager it answers as for no network game.
class GameNetwork final : public game::ports::Network {
 public:
  int sessionMode() const override;
  // A network game is open.
  bool sessionActive() const override;
  std::uint64_t networkTime() const override;
  std::uint32_t findPlayerIdByName(const char* name) const override;
  std::int32_t machineOfPlayer(std::uint32_t player) const override;
  const char* localPlayerName() const override;
  int playerCounter() const override;
  void advancePlayerCounter() override;

  void broadcastVehiclePlaceChanged(std::uint32_t player, std::uint8_t place) override;
  void broadcastVehicleLapChanged(std::uint32_t player, std::uint8_t first, std::uint8_t second) override;
  void broadcastVehicleFinished(std::uint32_t player, float time) override;
  void sendVehicleWrongWay(std::uint32_t player) override;
  void sendVehicleRightWay(std::uint32_t player) override;
  void broadcastPlayerVirusStatsUpdate(std::uint32_t player, std::int32_t value, float time) override;
  void sendReadyToRestartVirusRun(std::uint32_t player) override;
  void sendAnimCameraFinished(std::uint32_t player) override;

  void update(float step) override;
  void onLevelLoaded() override;
};

// The race manager's port and the network cars' controllers (kinds 2 and 3),
// over the manager the game's subsystem creation makes.
bool startRaceManager();
void stopRaceManager();

}  // namespace rk7net
