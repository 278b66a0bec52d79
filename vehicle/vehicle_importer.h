#pragma once

#include <cstdint>
#include <vector>

#include "core/cstl/singleton.h"
#include "game/ports/vehicles.h"
#include "scene/hdl_import.h"
#include "vehicle/records/vehicle_records.h"

namespace gfx {
class Material;
}

namespace game {

class Vehicle;

// One imported car and what its section loaded.
struct VehicleEntry {
  Vehicle* vehicle;
  // The section's data and reference, which its release names again.
  const void* section;
  std::uint32_t reference;
  VehicleLodMeshes* meshes;
  VehicleGameData* gameData;
  TypifiedData* controllerData;
  VehicleDefaultCameraData* cameraData;
};

// The importer of "Vehicle" sections, each one car, and the list every
// finder of a car walks, in import order; also the game world's way to the
// cars. A section holds, in order: the mesh set's image, the game data's
// image, the kit car (a 32-bit byte count, then at the next multiple of 16
// that much physics data of one system: the chassis body, the wheel
// collide's phantom and the car), the controller data's image and the
// camera data's image.
class VehicleImporter : public cstl::Singleton<VehicleImporter>, public sbf2::HDL_IMPORT, public ports::Vehicles {
 public:
  static constexpr const char* kTypeName = "Vehicle";
  static constexpr std::uint32_t kVersion = 70;
  static constexpr std::uint32_t kMaxVehicles = 9;
  static constexpr int kMinWheels = 1;
  static constexpr int kMaxWheels = 4;
  // Room of the light-material list.
  static constexpr int kMaxLights = 2 * kMaxVehicles;
  static constexpr float kViewRadius = 2.0f;

  // Answers the game world's questions about cars while it lives.
  VehicleImporter();
  // Empties the list; the cars go with their sections' release.
  ~VehicleImporter() override;

  // Another version reads nothing. Refused, reported, with the images it read
  // given back: a list already full, an image that fails its checks, a
  // mesh that does not resolve, physics data that is not one system with a
  // chassis, its phantom and a car of 1 to 4 wheels, controller data that is
  // not the record of its type.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Deletes the section's car; the later entries move down. Unknown keys: nothing.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  std::uint32_t count() const { return static_cast<std::uint32_t>(entries_.size()); }
  const VehicleEntry& entry(std::uint32_t i) const { return entries_[i]; }
  // -1 when the car is not in the list.
  int entryIndexOf(const Vehicle* vehicle) const;

  // The n-th car (from 0, list order) the local player drives.
  static Vehicle* getLocalPlayerVehicle(int n);
  // The first car whose kit name matches without regard to letter case.
  static Vehicle* getVehicle(const char* name);
  // The light materials of every car whose lights are on, with effects and
  // out of ghost mode, two a car, as far as the room goes; how many.
  int collectLights(const gfx::Material** out, int room) const;

  // The game world's port.
  VehicleEntry* findVehicleEntryByObject(const void* object) override;
  Vehicle* findVehicleByChassis(const platform::physics::RigidBody* body) override;
  void setShownFlag(Vehicle* vehicle) override;
  int vehicleCount() override { return static_cast<int>(count()); }
  Vehicle* vehicleAt(int i) override;
  bool isActive(Vehicle* vehicle) override;
  bool isLocalPlayer(Vehicle* vehicle) override;
  int controllerKind(Vehicle* vehicle) override;
  // The network's id of the car's player name, as its network controller has it.
  std::uint32_t controllerPlayerId(Vehicle* vehicle) override;
  const char* playerName(Vehicle* vehicle) override;
  void explode(Vehicle* vehicle) override;
  void updateController(Vehicle* vehicle, float step) override;
  void update(Vehicle* vehicle, float step) override;
  void setControllerValue(Vehicle* vehicle, float dt) override;
  void setThrottle(Vehicle* vehicle, float dt) override;
  // Every car whose sphere of kViewRadius about its first wheel meets the
  // view's frustum is in view, the others not; each car then draws itself
  // with that flag.
  void renderVehicles(const gfx::Camera& camera, const void* visibleSet, const EnvironmentBuckets& buckets) override;
  void renderPlayerName(Vehicle* vehicle, const gfx::Camera& camera) override;
  bool hasCamera(Vehicle* vehicle) override;
  // The car's camera: a frame, a reset, the start camera, and the view handed on.
  void updateCamera(Vehicle* vehicle, float dt) override;
  void restartCamera(Vehicle* vehicle) override;
  void startCamera(Vehicle* vehicle) override;
  void fillCamera(Vehicle* vehicle, gfx::Camera& camera) override;
  math::Vector4 position(Vehicle* vehicle) override;
  void notifyStats(Vehicle* vehicle) override;
  float maxRotationAngleDeg(Vehicle* vehicle) override;
  bool isHigherAboveGroundThan(Vehicle* vehicle, float h) override;
  void onPause(Vehicle* vehicle) override;
  float boostValue(Vehicle* vehicle) override;
  void setBoostLevel(Vehicle* vehicle, float countdown) override;
  void setBoostTime(Vehicle* vehicle, float fraction) override;
  void resetPhysicsState(Vehicle* vehicle) override;
  void hide(Vehicle* vehicle, float delay) override;
  void addToWorld(Vehicle* vehicle) override;
  void prepareForVirusRun(Vehicle* vehicle) override;
  bool holdsBomb(Vehicle* vehicle) override;
  void acquireBomb(Vehicle* vehicle) override;
  void releaseBomb(Vehicle* vehicle) override;
  bool isGhost(Vehicle* vehicle) override;
  // The computer drivers' share: the reference frame, a profile switch, the
  // restart on the first profile, and the profile writer's car.
  math::Matrix44 vehicleFrame(Vehicle* vehicle) override;
  void requestProfileSwitch(Vehicle* vehicle) override;
  void restartAiProfile(Vehicle* vehicle) override;
  void attachPathProfileWriter(Vehicle* vehicle) override;

 private:
  std::vector<VehicleEntry> entries_;
};

// Finders over the importer's list; null without an importer or a match.
Vehicle* findVehicleByChassis(const platform::physics::RigidBody* body);
VehicleEntry* findVehicleEntryByObject(const void* object);

// The player's input controller and the chase camera for the cars the
// importer, one of the game's subsystems, brings.
bool startVehicleControllers();
void stopVehicleControllers();

}  // namespace game
