#pragma once

#include <cstdint>

#include "app/gprj/application_base.h"
#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/gs/game_stat_data.h"
#include "math/types/matrix44.h"

namespace game {
class Vehicle;
}

// The race statistics: every car of a race followed along the level's
// recorded path, giving its driven distance, laps, place, wrong-way driving
// and the checkpoints where it is put back on the road. In a network race the
// server computes them and the clients take them from its messages.
namespace gs {

// A checkpoint a car has passed: where it would be put back, and the entry.
struct Checkpoint {
  math::Matrix44 respawn;
  std::int32_t entryIndex;
  const car_path::ProfileEntryEx* entry;
};

// One followed car.
struct VehicleStat {
  static constexpr int kCheckpoints = 20;

  game::Vehicle* vehicle = nullptr;
  // Highest entry index of a checkpoint passed in this lap.
  std::int32_t furthestCheckpoint = -1;
  // The entry the car was last matched to.
  std::int32_t currentEntry = -1;
  // Below 0 once a car backs over the line at the start.
  std::int32_t completedLaps = 0;
  float drivenDistance = 0.0f;
  Checkpoint checkpoints[kCheckpoints] = {};
  // The newest checkpoint's slot, -1 while the ring is empty.
  std::int32_t checkpointHead = -1;
  // The lap the scripts count.
  std::int32_t lap = 1;
  bool allLapVolumesPassed = false;
  // Towards the next wrong-way report.
  float wrongWayTime = 0.0f;
  // Wrong-way driving since the last right-way movement.
  float wrongWayRunTime = 0.0f;
  // Towards the next right-way report.
  float rightWayTime = 0.0f;
  // The last place sent (server) or received (client).
  std::int32_t place = 1;
  std::int32_t lastLapVolume = -1;
  std::int32_t lastForwardLapVolume = -1;
  bool reversedLapVolume = false;
};

// Who sent a remote call, in the multiplayer layer's word: its link is the
// server's, or it came from that machine.
struct NetSender {
  bool server;
  std::int32_t machine;
};

class GameStatImporter : public cstl::Singleton<GameStatImporter>,
                         public sbf2::HDL_IMPORT,
                         public gprj::HDL_MAP_INIT,
                         public ornp::HDL_TIMER {
 public:
  static constexpr const char* kTypeName = "GameStat";
  static constexpr std::uint32_t kVersion = 7;
  static constexpr int kMaxVehicles = 16;
  static constexpr std::uint32_t kMapInitOrder = 200;
  static constexpr std::uint32_t kTimerOrder = 999;
  // Seconds between progress passes.
  static constexpr float kPassInterval = 0.1f;
  // The farthest a car may be from its nearest entry, squared.
  static constexpr float kMatchDistanceSquared = 4900.0f;
  // Checkpoints met ahead of the car for a respawn ahead.
  static constexpr int kCheckpointsAhead = 13;

  GameStatImporter();

  // Version 7 only; the image must hold a path of at least one entry, its
  // list walked within its count with every index in its place.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Forgets the description and the cars when it is this section's.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  void OnUnloadMap() override;

  // The progress pass every 0.1 s (or forced) and, on the server, the places
  // pushed and the virus-run report.
  void update(float dt, bool force);
  // The lap-volume index entered, -1 when the name is none of them or the
  // car is not followed.
  std::int32_t onVehicleEnterVolume(game::Vehicle* car, const char* volumeName);

  std::int32_t getPlaceByDrivenDistance(game::Vehicle* car) const;
  float getDistanceLeft(game::Vehicle* car) const;
  std::int32_t getCurrentLap(game::Vehicle* car) const;
  std::int32_t getNLaps() const { return lapCount_; }
  float getLapLength() const { return lapLength_; }
  float getDrivenDistance(game::Vehicle* car) const;
  float getWrongWayTime(game::Vehicle* car) const;

  void setNLapsFromScript(std::int32_t count) { lapCount_ = count; }
  void onAllLapVolumesPassed(game::Vehicle* car);
  void onLapChangedFromScript(game::Vehicle* car);
  void onVehicleFinished(game::Vehicle* car, float time);

  void clearVehicles() { vehicleCount_ = 0; }
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_; }

  // The remote calls of a network race. Those the server sends act only on
  // calls from the server's link with the session active (the finish, the
  // reports, the bombs and the virus figures only on a client); the two the
  // server takes act on the server only for a player of the sending machine.
  void applyNetDistance(const NetSender& from, std::uint32_t player, float distance);
  void applyNetPlace(const NetSender& from, std::uint32_t player, std::uint8_t place);
  void applyNetLap(const NetSender& from, std::uint32_t player, std::uint8_t completedLaps, std::uint8_t lap);
  void applyNetFinished(const NetSender& from, std::uint32_t player, float time);
  void applyNetWrongWay(const NetSender& from, std::uint32_t player);
  void applyNetRightWay(const NetSender& from, std::uint32_t player);
  void applyNetAcquiredBomb(const NetSender& from, std::uint32_t player);
  void applyNetReleasedBomb(const NetSender& from, std::uint32_t player);
  void applyNetExploded(const NetSender& from, std::uint32_t player);
  void applyNetVirusStats(const NetSender& from, std::uint32_t player, std::int32_t value, float time);
  void applyNetAnimCameraFinished(const NetSender& from, std::uint32_t player);
  void applyNetReadyToRestart(const NetSender& from, std::uint32_t player);

  // Every second of a virus run (or forced): the time of every car without
  // the bomb, raised and sent.
  void reportVirusStats(float dt, bool force);
  void readyToRestart(game::Vehicle* car);
  // Where the car is put back: the oldest checkpoint of its ring, or with
  // fromHistory false the 13th checkpoint ahead of it; raised 1.0 along its
  // up axis. With commit the car's progress moves there. False, placement
  // untouched, when there is nothing to answer from.
  bool findRespawnPoint(game::Vehicle* car, math::Matrix44* placement, bool fromHistory, bool commit);

  const GameStatEIData* description() const { return data_; }
  std::int32_t vehicleCount() const { return vehicleCount_; }
  // The car's block, null when it is not followed.
  const VehicleStat* vehicleStat(game::Vehicle* car) const;

 private:
  VehicleStat* block(game::Vehicle* car);
  const VehicleStat* block(game::Vehicle* car) const;
  VehicleStat* blockOfPlayer(std::uint32_t player);
  std::int32_t entryCount() const;
  const car_path::ProfileNode* nodeAt(std::int32_t index) const;
  void progress(VehicleStat& s, float elapsed);
  void advance(VehicleStat& s, const car_path::ProfileEntryEx& entry, float elapsed, bool quiet, bool respawning);
  void checkDirection(VehicleStat& s, std::int32_t p, bool crossed, float elapsed);
  void pushCheckpoint(VehicleStat& s, const car_path::ProfileEntryEx& entry);
  void reportWrongWay(VehicleStat& s, int reason);
  void reportRightWay(VehicleStat& s);
  void pushPlaces(bool force);
  void forget();

  GameStatEIData* data_ = nullptr;
  float lapLength_ = 0.0f;
  std::int32_t lapCount_ = 0;
  std::int32_t vehicleCount_ = 0;
  VehicleStat blocks_[kMaxVehicles];
  bool active_ = false;
  float updateClock_ = 0.0f;
  float virusClock_ = 0.0f;
};

// A car's network player id: its network controller's, -1 for any other car.
std::uint32_t playerIdOf(game::Vehicle* car);

}  // namespace gs
