#pragma once

#include <cstdint>

namespace game::ports {

// The multiplayer session's mode: 0 no network game, 1 server, 2 client.
enum SessionMode : int { kNoNetworkGame = 0, kServer = 1, kClient = 2 };

// What the game world asks of the networking, which is built above it. The
// network manager installs it at start-up; without it no network game runs.
// The race's calls do nothing, and its questions answer as for no session,
// until overridden.
class Network {
 public:
  virtual int sessionMode() const = 0;

  // The session's active flag.
  virtual bool sessionActive() const { return false; }
  // The network clock in microseconds.
  virtual std::uint64_t networkTime() const { return 0; }
  // -1 when no player has the name.
  virtual std::uint32_t findPlayerIdByName(const char*) const { return 0xFFFFFFFFu; }
  // The machine a player plays on, -1 for an unknown player.
  virtual std::int32_t machineOfPlayer(std::uint32_t) const { return -1; }
  // The name this machine's player races under.
  virtual const char* localPlayerName() const { return ""; }
  // Network cars made so far: each one advances it, whichever controller it got.
  virtual int playerCounter() const { return 0; }
  virtual void advancePlayerCounter() {}

  // The race's messages: to every machine, or to the car's own client.
  virtual void broadcastVehiclePlaceChanged(std::uint32_t, std::uint8_t) {}
  virtual void broadcastVehicleLapChanged(std::uint32_t, std::uint8_t, std::uint8_t) {}
  virtual void broadcastVehicleFinished(std::uint32_t, float) {}
  virtual void sendVehicleWrongWay(std::uint32_t) {}
  virtual void sendVehicleRightWay(std::uint32_t) {}
  virtual void broadcastPlayerVirusStatsUpdate(std::uint32_t, std::int32_t, float) {}
  // The server's reports of the virus run, for a player.
  virtual void reportBombAcquired(std::uint32_t) {}
  virtual void reportBombReleased(std::uint32_t) {}
  virtual void reportBombDetonated(std::uint32_t) {}
  virtual void reportPlayerExploded(std::uint32_t) {}
  // Client to the server.
  virtual void sendReadyToRestartVirusRun(std::uint32_t) {}
  virtual void sendAnimCameraFinished(std::uint32_t) {}
  // Server to every client: all are ready to restart the virus run.
  virtual void broadcastAllAreReadyToRestartVirusRun() {}

  // The multiplayer race layer's frame update, with the unscaled step.
  virtual void update(float) {}
  // This machine has loaded the level: the session may go on once every machine has.
  virtual void onLevelLoaded() {}

 protected:
  ~Network() = default;
};

void installNetwork(Network* network);
Network* network();
// The installed network's mode, 0 without one.
int sessionMode();
// The installed network's clock in microseconds, the local clock's without one.
std::uint64_t networkTime();

}  // namespace game::ports
