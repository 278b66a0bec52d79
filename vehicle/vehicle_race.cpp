// The race flow's operations on a car: respawn and hiding, the finish and
// winner cut-scenes, the trigger volumes it drives through, its paint, and
// the locks on its driver.
#include <cmath>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/cstl/strings.h"
#include "game/environment/environment_importer.h"
#include "game/gs/game_stat_importer.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"
#include "game/ports/water.h"
#include "game/render/render_settings.h"
#include "game/vmrk/marker_import.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/car_color.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/upright_orientation.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"
#include "vehicle/vehicle_wheel_set.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr char kSplashEffect[] = "Water_Splash";
constexpr char kSplashSound[] = "play_car_water_splash";
constexpr char kWaterRingKind[] = "waterRing";
// A car slower than this (m/s) with a wheel down rests.
constexpr float kRestingSpeed = 1.0f;
// The finish cut-scene's spin-out starts after this delay.
constexpr float kFinishSpinDelay = 1.0f;

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

// Visits cars in index order and does nothing while no importer exists. Each entry must hold a
// vehicle, since the visitor is handed a reference.
template <typename Visit>
void forEachVehicle(Visit visit) {
  VehicleImporter* importer = VehicleImporter::get();
  if (!importer) return;
  for (std::uint32_t i = 0; i < importer->count(); ++i) visit(*importer->entry(i).vehicle);
}

// The length covers the vertical part of the velocity too, so a car that drops straight down isn't
// slow.
float speedOf(const pp::RigidBody& body) {
  pp::Vector4 v = body.linearVelocity();
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

// Life is refilled for whichever car this is, but only the local player's car looks for a respawn
// point and moves here. respawned() is told whether one was found, so it also runs when the car
// stayed where it was.
void Vehicle::respawn(int mode) {
  life_ = maxLife_;
  bool found = false;
  if (isLocalPlayer()) {
    math::Matrix44 placement;
    gs::GameStatImporter* stats = gs::GameStatImporter::get();
    found = stats && stats->findRespawnPoint(this, &placement, mode != 0, true);
    if (found) {
      flagNetworkReplace();
      place(placement);
    }
  }
  respawned(found);
  if (controller_ && ports::sessionMode() != ports::kNoNetworkGame) controller_->onRespawn();
}

// An inactive car returns at once, so a second call can't restart a delay that is already running.
void Vehicle::hide(float delay) {
  if (!active_) return;
  removeOrientActions();
  antenna_.removeFromWorld();
  if (PhysicsWorld* physics = PhysicsWorld::get()) physics->removePhysicsSystem(system_.get());
  active_ = false;
  resetDamageState();
  life_ = maxLife_;
  rpmSum_ = 0;
  rpmFrames_ = 0;
  // Both values start equal because render() takes its opacity from (fadeTime_ - hideDelay_) /
  // fadeTime_: that is 0 right after this call and rises as hideDelay_ falls.
  hideDelay_ = delay;
  fadeTime_ = delay;
}

// Undoes hide(): the system and antenna go back into the world and the delay is cleared. The
// active_ test keeps a system that is already there from being added twice.
void VehicleWheelSet::addToWorld(Vehicle* vehicle) {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!vehicle || vehicle->active_ || !physics || !physics->world()) return;
  physics->addPhysicsSystem(vehicle->system_.get());
  const VehicleMesh* shown = vehicle->meshes_ ? vehicle->meshes_->current : nullptr;
  if (shown && !(shown->flags & VehicleMesh::kNoAntenna)) vehicle->antenna_.addToWorld();
  vehicle->hideDelay_ = 0;
  vehicle->active_ = true;
  vehicle->chassis()->activate();
}

// The controller's input is cleared after the move so that a pedal held before it doesn't drive
// the car off again.
void Vehicle::resetPhysicsState() {
  setTransform(lastPlacement_, false, true, true);
  if (controller_) controller_->resetInput();
}

// Support and low speed are both needed: at the top of a straight jump the speed is near zero, yet
// the car isn't resting.
bool Vehicle::isResting() const {
  return (anyWheelOnGround() || air_.probe.nearGround()) && speedOf(*chassis()) < kRestingSpeed;
}

// Only starts the scene; updateCutScenes() counts the duration down and reports the end.
void Vehicle::playFinishRaceCutscene(float duration) {
  if (!isLocalPlayer()) return;
  if (camera_) camera_->detach(true, false, kFinishStopTime);
  if (controller_) controller_->onVehicleEvent(kFinishSpinDelay);
  finishCutScene_ = true;
  finishTimer_ = duration;
}

void Vehicle::stopFinishRaceCutscene() {
  // Without this test a call outside the scene would report a finish that never began. The flag
  // drops before the event goes out, so a handler that calls back in here returns at once.
  if (!finishCutScene_) return;
  if (controller_) controller_->resetInput();
  finishCutScene_ = false;
  if (orn::GameEventManager* hub = events()) hub->onFinishCutSceneFinished(this);
}

void Vehicle::stopCameraFollowing(float stopTime) {
  if (camera_) camera_->detach(false, true, stopTime);
}

void Vehicle::playWinnerCutscene(float delay) {
  vmrk::MARKER_DESCR* marker = vmrk::IMPORT_MARKER::GetMarkerByName(kPlayerMarker);
  // With no marker the scene doesn't start at all, so no winner event will follow either.
  if (!marker) return;
  math::Matrix44 placement = markerPlacement(*marker);
  // A car standing on its full set of wheels keeps its own heading, made upright. Only the first
  // three rows are replaced; the fourth stays as the marker gave it, so the car still lands on the
  // marker.
  if (kit().wheelsOnGround() == kit().wheelCount()) {
    math::Matrix44 upright = uprightOrientation(physics::toMatrix44(chassis()->transform()), {0, 1, 0, 0});
    for (int r = 0; r < 3; ++r) std::memcpy(placement.m[r], upright.m[r], sizeof placement.m[r]);
  }
  setTransform(placement, true, true, true);
  antenna_.stop();
  updateLod(nullptr);
  if (camera_) camera_->winnerCamera();
  life_ = maxLife_;
  // render() shows a ghost as a blinking overlay in place of its body, so the flag must drop for
  // the winner to be seen solid.
  ghost_ = false;
  applyFilter(ghostFilter(), ghostFilter());
  // AI cars vanish with no delay. A network ghost only has its hideDelay_ cleared, and
  // winnerMarked_ limits that to once per car.
  forEachVehicle([](Vehicle& other) {
    if (other.aiControlled()) {
      other.hide(0);
    } else if (other.controllerKind() == ports::kNetGhostController && !other.winnerMarked_) {
      other.hideDelay_ = 0;
      other.winnerMarked_ = true;
    }
  });
  winnerCutScene_ = true;
  // A delay of zero or less reports nothing, as updateCutScenes() only counts a timer that is
  // above zero.
  winnerTimer_ = delay;
}

// The finish counts only while the car rests; the winner's delay runs out once.
void Vehicle::updateCutScenes(float dt) {
  orn::GameEventManager* hub = events();
  // Time spent moving pauses the timer but doesn't reset it: a 3 s scene whose car rolls for the
  // first 2 s ends after 5 s.
  if (finishCutScene_ && isResting()) {
    finishTimer_ -= dt;
    if (finishTimer_ <= 0) {
      finishTimer_ = 0;
      finishCutScene_ = false;
      if (hub) hub->onFinishCutSceneFinished(this);
    }
  }
  // winnerCutScene_ stays set after the event; the timer held at 0 is what closes this branch.
  if (winnerCutScene_ && winnerTimer_ > 0) {
    winnerTimer_ -= dt;
    if (winnerTimer_ <= 0) {
      winnerTimer_ = 0;
      if (hub) hub->onWinnerCutSceneFinished(this);
    }
  }
}

void Vehicle::onVolumeEnter(const char* name, vmrk::VOLUME_DESCR* volume) {
  VolumeCheckerUnit::onVolumeEnter(name, volume);
  // The base class gets the name as it came; from here on null counts as an empty name, so the
  // comparison and the listeners get a real string.
  if (!name) name = "";
  if (effectsEnabled_ && cstl::compareNoCase(name, kRespawnVolume) == 0) {
    math::Vector4 at;
    getTransform(&at);
    // The raised point serves the splash effect and the water ring alike.
    at.y += kSplashRise;
    if (vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::get())
      effects->createEffectByName(nullptr, &at, kSplashEffect, false);
    emitter_.postEvent(kSplashSound);
    EnvironmentImporter* kinds = EnvironmentImporter::get();
    const EnvironmentEntry* ring = kinds ? kinds->findByName(kWaterRingKind) : nullptr;
    if (ring)
      if (ports::Water* water = ports::water()) water->addRing(*ring, at);
  }
  orn::GameEventManager* hub = events();
  if (isLocalPlayer()) {
    if (hub) hub->onPlayerEnterVolume(this, name);
    if (RenderSettings* settings = RenderSettings::get()) settings->onVolumeEnter(name, speedOf(*chassis()));
  } else if (hub) {
    VehicleImporter* importer = VehicleImporter::get();
    // Index -1 tells the listener that the car's entry couldn't be looked up because there is no
    // importer.
    hub->onAiEnterVolume(name, importer ? importer->entryIndexOf(this) : -1, this);
  }
  if (gs::GameStatImporter* stats = gs::GameStatImporter::get()) stats->onVehicleEnterVolume(this, name);
}

// Mirrors onVolumeEnter() for the listeners, except that the game statistics hear only of entries.
void Vehicle::onVolumeExit(const char* name, vmrk::VOLUME_DESCR* volume) {
  VolumeCheckerUnit::onVolumeExit(name, volume);
  if (!name) name = "";
  orn::GameEventManager* hub = events();
  if (isLocalPlayer()) {
    if (hub) hub->onPlayerLeaveVolume(this, name);
    if (RenderSettings* settings = RenderSettings::get()) settings->onVolumeExit(name);
  } else if (hub) {
    VehicleImporter* importer = VehicleImporter::get();
    hub->onAiLeaveVolume(name, importer ? importer->entryIndexOf(this) : -1, this);
  }
}

// Paints each level of detail that exists, so the colour doesn't change when the car switches
// meshes with distance.
void Vehicle::setColor(int slot, float h, float s, float l, bool decal) {
  if (!meshes_) return;
  for (VehicleMesh* mesh : meshes_->lod)
    if (mesh) applyCarColor(mesh->mesh.mesh, slot, h, s, l, decal);
}

void Vehicle::disableAI() {
  if (controllerKind() != ports::kAiController) return;
  changeControllerState(true);
}

// Locking also clears the input and resets the car's state; unlocking only drops the flag.
void Vehicle::changeControllerState(bool lock) {
  controllerLocked_ = lock;
  if (!lock) return;
  if (controller_) controller_->resetInput();
  resetVehicleState(false);
}

void Vehicle::lockController() {
  changeControllerState(true);
  // Pressed after the reset above, so whatever that clears, the handbrake ends up on.
  kit().driverStatus.handbrakeButtonPressed = true;
}

void Vehicle::unlockController() {
  controllerLocked_ = false;
  kit().driverStatus.handbrakeButtonPressed = false;
}

void lockVehiclesControllers() {
  forEachVehicle([](Vehicle& v) { v.lockController(); });
}

void unlockVehiclesControllers() {
  forEachVehicle([](Vehicle& v) { v.unlockController(); });
}

void Vehicle::prepareForVirusRun() {
  if (aiControlled()) return;
  boostLeft_ = 0;
  autoRespawn_ = false;
}

// Null becomes an empty name, for which renderPlayerName() draws nothing. A longer name is cut to
// kNameBytes - 1 bytes, which leaves room for the terminator.
void Vehicle::setNickName(const char* name) {
  if (!name) name = "";
  std::size_t n = std::strlen(name);
  if (n > kNameBytes - 1) n = kNameBytes - 1;
  std::memcpy(nickname_, name, n);
  nickname_[n] = '\0';
}

}  // namespace game
