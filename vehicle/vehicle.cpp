/*
 * Joins a kit car's physics objects to the world, places and resets the car, and drives its steps.
 * The constructor saves the kit values it then zeroes, and resets draw on them. For the local
 * player place leads to setTransform, which snaps to the ground, writes the body and clears the
 * race state. A respawn finishes after its placement, because placing ends the ghost mode and
 * zeroes the velocity. The active flag gates the fixed steps and most of the frame's update.
 */
#include "vehicle/vehicle.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/cstl/strings.h"
#include "game/camera/game_camera.h"
#include "game/effects/trail_import.h"
#include "game/gs/game_stat_importer.h"
#include "game/gs/virus_run.h"
#include "game/hud/minimap_import.h"
#include "game/level/mesh_layout.h"
#include "game/render/render_settings.h"
#include "gfx/font/font_library.h"
#include "game/physics/collision_layers.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/physics/shape_functions.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "game/vmrk/marker_import.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/vehicle_wheel_collide.h"
#include "platform/physics/world.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/car_path/ai_vehicle_controller.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle_effects.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr int kChassisLayer = 1;
constexpr int kWheelCollideLayer = 7;
constexpr int kKitWheels = 4;

pp::VehicleInstance* carOf(const PhysicsPackfileResource& system) {
  for (const auto& action : system.system()->actions())
    if (auto* car = dynamic_cast<pp::VehicleInstance*>(action.get())) return car;
  return nullptr;
}

// The saved arrays hold four entries, so a kit of six wheels has only its first four saved and
// restored.
int savedWheels(const pp::VehicleInstance& kit) { return kit.wheelCount() < kKitWheels ? kit.wheelCount() : kKitWheels; }

// Up kept, forward made square to it, right from the two.
void orthonormalise(math::Matrix44& m) {
  math::Vector4 up, forward;
  math::normalize3(up, row(m, 1));
  math::Vector4 f = row(m, 2);
  // Up's share has to go before the normalising, or forward would be neither square to up nor of
  // unit length. Row 3 stays as it was.
  math::normalize3(forward, sub(f, scaled(up, dot3(f, up))));
  setRow(m, 0, cross3(up, forward));
  setRow(m, 1, up);
  setRow(m, 2, forward);
}

void configureKit(KitVehicle& car, const VehicleGameData& data) {
  car.topSpeed = data.topSpeed;
  // One count sizes all three tables, so they are copied together or not at all; a missing one
  // leaves the kit's own tables in place.
  if (data.surfaceTypeCount > 0 && data.surfaceTypes && data.surfacesFriction && data.surfacesSpeedFactors) {
    auto n = static_cast<std::size_t>(data.surfaceTypeCount);
    car.surfaces.types.assign(data.surfaceTypes, data.surfaceTypes + n);
    car.surfaces.friction.assign(data.surfacesFriction, data.surfacesFriction + n);
    car.surfaces.speedFactors.assign(data.surfacesSpeedFactors, data.surfacesSpeedFactors + n);
  }
  car.boost = boostTuningOf(data);
}

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

// The system groups of cars: one a car, from 1 (0 is no group), the count
// starting again after the 16 bits; nothing else of the game takes groups.
std::uint32_t newSystemGroup() {
  // 65534 gives 65535, and 65535 % 65535 + 1 gives 1, so the count wraps without ever handing out
  // 0.
  static std::uint32_t last = 0;
  return last = last % 0xFFFFu + 1;
}

// The targets of the last network re-place.
math::Vector4 gReplaceBefore = {0, 0, 0, 0};
// Shared by all cars: the latest flagged re-place of any of them overwrites both targets.
math::Vector4 gReplaceAfter = {0, 0, 0, 0};

}  // namespace

math::Matrix44 markerPlacement(const vmrk::MARKER_DESCR& marker) {
  math::Matrix44 placement;
  static_assert(sizeof placement == sizeof marker.matrix);
  std::memcpy(&placement, &marker.matrix, sizeof placement);
  return placement;
}

// The physics objects go into the world first, then the car registers as listener and owner, and
// last come the saved values, the filter and the looks. The destructor undoes these registrations,
// so one added here needs its counterpart there.
Vehicle::Vehicle(VehicleLodMeshes* meshes, const VehicleGameData* data, const PhysicsPackfileResource& kitSystem)
    : meshes_(meshes),
      data_(data),
      kitSystem_(kitSystem),
      kitCar_(carOf(kitSystem)),
      effects_(std::make_unique<VehicleEffects>()) {
  pp::VehicleInstance& car = kit();
  pp::RigidBody* body = chassis();
  boostLeft_ = data->maxBoostTime;
  ghostTimeLimit_ = data->maxGhostTime;
  ghostShowDelay_ = data->ghostShowDelay;
  // No countdown has been handed out yet; setBoostLevel replaces this value.
  engineStartCountdown_ = FLT_MAX;
  lastPlacement_ = physics::toMatrix44(body->transform());
  configureKit(kitCar_, *data);
  takeTuning(*data);

  system_ = pp::System::create();
  airOrient_ = OrientAction::create(body, 0, 0);
  wallDeflect_ = OrientAction::create(body, 0, 0);
  if (body->shape()) probeShape_ = physics::scaleShape(*body->shape(), kProbeShapeScale);
  // Body, phantom and action share one system, so a single call adds them to the world and a
  // single call in the destructor takes them out.
  system_->addRigidBody(body);
  if (car.wheelCollide() && car.wheelCollide()->phantom()) system_->addPhantom(car.wheelCollide()->phantom());
  system_->addAction(&car);
  PhysicsWorld* physics = PhysicsWorld::get();
  if (physics) physics->addPhysicsSystem(system_.get());
  // Without a physics world the car stays inactive, and setThrottle, setControllerValue and most
  // of update return early.
  active_ = physics && physics->world();
  for (VehicleMesh* mesh : meshes_->lod)
    if (mesh) refreshRootAttachments(*mesh);
  prepareWheelNodes();
  selectLod(0, data->scale, &data->antenna);

  if (volCheck::VolumeChecker* checker = volCheck::VolumeChecker::get()) checker->registerUnit(this);
  body->addCollisionListener(this);
  body->setContactMaterialListener(this);
  body->setOwner(this);

  // The group goes into every filter word, so it must be set before applyFilter below.
  group_ = newSystemGroup();
  // The kit's values have to be read before the lines below zero the slip angles and the extra
  // torque; saved later, the originals would be lost.
  savedMass_ = body->mass();
  for (int i = 0; i < savedWheels(car); ++i) {
    savedSlipAngles_[i] = car.data.wheels[static_cast<std::size_t>(i)].slipAngle;
    savedViscosity_[i] = car.data.wheels[static_cast<std::size_t>(i)].viscosityFriction;
  }
  savedExtraTorque_ = car.data.extraTorqueFactor;
  savedDamperThreshold_ = car.velocityDamper.collisionThreshold;
  applyFilter(chassisFilter(), wheelCollideFilter());
  // The car starts without slip angles or extra torque, the same state resetVehicleState returns
  // it to; setSlipAngles and setExtraTorque change them later.
  for (pp::VehicleWheelParams& wheel : car.data.wheels) wheel.slipAngle = 0;
  car.data.extraTorqueFactor = 0;

  findLightMaterials();
  lookUpMaterialParameters();
  prepareSurfaceEffects();
  body->activate();
  if (font3::FontLibrary* fonts = font3::FontLibrary::get()) {
    nameFonts_[0] = fonts->createFont(kNameFont);
    nameFonts_[1] = fonts->createFont(kInfectedNameFont);
  }
}

// Everything that holds a pointer to this car lets go of it before the controller, the camera and
// the physics system are released.
Vehicle::~Vehicle() {
  releaseSurfaceEffects();
  if (font3::FontLibrary* fonts = font3::FontLibrary::get())
    for (font3::Font* font : nameFonts_)
      if (font) fonts->releaseFont(font);
  // isLocalPlayer asks the controller for its kind, so this has to come before the controller is
  // deleted.
  if (isLocalPlayer())
    if (trail::TrailImport* trails = trail::TrailImport::get()) trails->destroyInstances();
  antenna_.removeFromWorld();
  releaseSoundEffects();
  removeOrientActions();
  PhysicsWorld* physics = PhysicsWorld::get();
  if (physics && system_) physics->removePhysicsSystem(system_.get());
  pp::RigidBody* body = chassis();
  body->removeCollisionListener(this);
  // The listener and owner slots hold one pointer each, so they are cleared only while they still
  // name this car; a later holder keeps its place.
  if (body->contactMaterialListener() == this) body->setContactMaterialListener(nullptr);
  if (body->owner() == this) body->setOwner(nullptr);
  if (volCheck::VolumeChecker* checker = volCheck::VolumeChecker::get()) checker->unregisterUnit(this);
  // The meshes are not deleted here. The shown root leaves the scene and the selection is cleared,
  // so the set is left with nothing shown.
  if (meshes_ && meshes_->current && meshes_->current->mesh.mesh && meshes_->current->mesh.mesh->root)
    meshes_->current->mesh.mesh->root->detach();
  if (meshes_) meshes_->current = nullptr;
  delete controller_;
  delete camera_;
  emitter_.release();
  system_.reset();
  kitSystem_.release();
}

void Vehicle::getTransform(math::Vector4* position) {
  *position = physics::toVector4(physics::getInterpolatedTransform(*chassis()).translation);
}

void Vehicle::contactProcessCallback(const pp::ContactEvent&) {}

const char* Vehicle::name() const { return chassis()->name(); }

const char* Vehicle::getMeshName() const {
  const VehicleMesh* mesh = meshes_ ? meshes_->lod[0] : nullptr;
  return mesh && mesh->mesh.mesh ? mesh->mesh.mesh->name : "";
}

// The three filter words carry the same group and differ only in the layer.
std::uint32_t Vehicle::chassisFilter() const { return pp::GroupFilter::calcFilterInfo(kChassisLayer, group_); }
std::uint32_t Vehicle::wheelCollideFilter() const {
  return pp::GroupFilter::calcFilterInfo(kWheelCollideLayer, group_);
}
std::uint32_t Vehicle::ghostFilter() const {
  return pp::GroupFilter::calcFilterInfo(physics::kLayerGhostVehicles, group_);
}

void Vehicle::applyFilter(std::uint32_t chassisWord, std::uint32_t wheelWord) {
  pp::RigidBody* body = chassis();
  // Compared before the new word is written, since afterwards the two would be equal. The world
  // refilters the chassis only on a real change, while a phantom in the world is refreshed on
  // every call.
  bool changed = body->filterWord() != chassisWord;
  body->setFilterWord(chassisWord);
  PhysicsWorld* physics = PhysicsWorld::get();
  if (pp::VehicleRaycastWheelCollide* collide = kit().wheelCollide()) {
    // The wheel collide takes the chassis word and only its phantom takes the wheel word.
    collide->setFilterWord(chassisWord);
    if (pp::Phantom* phantom = collide->phantom()) {
      phantom->setFilterWord(wheelWord);
      if (physics && phantom->world()) physics->updateCollisionFilter(phantom, 0, false);
    }
  }
  if (changed && physics && body->world()) physics->updateCollisionFilter(body, 0, false);
  antenna_.setFilterWord(chassisWord);
}

void Vehicle::setGhost(bool on, float timeLimit, float showDelay) {
  if (on) setOverlayColor(kGhostColor);
  // Switching on a car that is already a ghost restarts its clock with the new limits; switching
  // off a car that is none changes nothing.
  if (on == ghost_) {
    if (on) {
      ghostElapsed_ = 0;
      ghostTimeLimit_ = timeLimit;
      ghostShowDelay_ = showDelay;
    }
    return;
  }
  ghost_ = on;
  ghostTimeLimit_ = timeLimit;
  ghostShowDelay_ = showDelay;
  ghostElapsed_ = 0;
  if (on)
    applyFilter(ghostFilter(), ghostFilter());
  else
    applyFilter(chassisFilter(), wheelCollideFilter());
}

void Vehicle::setController(VehicleController* controller) {
  if (!controller) return;
  // One car owns a controller: were both cars to keep it, both would delete it.
  Vehicle* previous = controller->driven();
  if (previous && previous != this && previous->controller_ == controller) previous->controller_ = nullptr;
  // Handing in the controller already held must not delete it.
  if (controller_ != controller) delete controller_;
  controller_ = controller;
  controller->setVehicle(this);
}

void Vehicle::setCamera(VehicleCamera* camera) {
  // Null is accepted here, unlike in setController, and leaves the car without a camera.
  if (camera_ != camera) delete camera_;
  camera_ = camera;
}

int Vehicle::controllerKind() const { return controller_ ? controller_->getKind() : -1; }

bool Vehicle::isLocalPlayer() const {
  int mode = ports::sessionMode();
  bool networkGame = mode == ports::kServer || mode == ports::kClient;
  // A car without a controller has kind -1, which matches neither case.
  return controllerKind() == (networkGame ? ports::kNetPlayerController : ports::kInputController);
}

bool Vehicle::aiControlled() const { return controllerKind() == ports::kAiController; }

void Vehicle::setVehicleLife(float value, bool force) {
  if (controllerKind() == ports::kNetGhostController && !force) return;
  life_ = value;
  // With a maximum of 1, a life of 3 raises both to 3; a later life of 2 leaves the maximum at 3.
  if (value > maxLife_) maxLife_ = value;
}

void Vehicle::explode() {
  // The server's report goes out before the network ghost check, so it is made for such a car too,
  // although its life is left alone below.
  if (ports::sessionMode() == ports::kServer)
    if (ports::Network* network = ports::network()) network->reportPlayerExploded(network->findPlayerIdByName(name()));
  if (controllerKind() == ports::kNetGhostController) return;
  life_ = 0;
  if (maxLife_ < 0) maxLife_ = 0;
}

void Vehicle::notifyStats() {
  if (aiControlled()) return;
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  if (!stats) return;
  float start = game::virusRunStartTime();
  // Microseconds become seconds in double and are narrowed only afterwards: 2500000 gives 2.5. A
  // negative start time makes the reported duration 0.
  float now = static_cast<float>(static_cast<double>(ports::networkTime()) * 0.000001);
  stats->onVehicleFinished(this, start >= 0 ? now - start : 0.0f);
}

void Vehicle::getPositionLua(math::Vector4* position, math::Vector4* forward) const {
  // This is the physics transform as it stands, not the interpolated one getTransform gives.
  pp::Transform t = chassis()->transform();
  *position = physics::toVector4(t.translation);
  *forward = physics::toVector4(t.axis[2]);
}

void Vehicle::deflectFromWall(float seconds) {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!wallDeflect_ || !physics) return;
  // A repeated call finds the action already in the world and only sets the time anew; times don't
  // add up. update counts it down and removes the action.
  if (!wallDeflect_->world()) physics->addAction(wallDeflect_.get());
  wallDeflectTime_ = seconds;
}

void Vehicle::removeOrientActions() {
  PhysicsWorld* physics = PhysicsWorld::get();
  for (OrientAction* action : {airOrient_.get(), wallDeflect_.get()})
    if (physics && action && action->world()) physics->removeAction(action);
  // With the time at 0, update's countdown has nothing left to end.
  wallDeflectTime_ = 0;
}

void Vehicle::place(const math::Matrix44& placement) {
  setGhost(false, data_->maxGhostTime, data_->ghostShowDelay);
  // setGhost returns early for a car that was no ghost, without touching the timers, so they are
  // set here for both cases.
  ghostElapsed_ = 0;
  ghostTimeLimit_ = data_->maxGhostTime;
  ghostShowDelay_ = data_->ghostShowDelay;
  finishCutScene_ = false;
  finishTimer_ = 0;
  winnerCutScene_ = false;
  winnerTimer_ = 0;
  selectLod(0, data_->scale, nullptr);
  // Only the local player's car is moved here. A computer's driver is told of the placement
  // instead, and a car under any other controller stays where it is.
  if (isLocalPlayer()) {
    setTransform(placement, true, true, true);
    if (camera_) {
      // The camera is reset after the car has moved, so that it starts from the new place.
      camera_->reset();
      if (camera::GameCamera* view = camera::GameCamera::get()) camera_->apply(view->camera);
    }
    if (controller_ && !controllerLocked_) controller_->resetInput();
  } else if (auto* driver = dynamic_cast<car_path::AIVehicleController*>(controller_)) {
    driver->onPlacedAt(placement);
  }
  antenna_.repose(physics::toMatrix44(chassis()->transform()));
  camera::GameCamera* view = camera::GameCamera::exists() ? camera::GameCamera::get() : nullptr;
  // Poses the mesh at once instead of leaving it at the old place until the next update.
  updateLod(view ? &view->camera : nullptr);
}

void Vehicle::placeOnMarker(const char* name) {
  if (!name) return;
  vmrk::MARKER_DESCR* marker = vmrk::IMPORT_MARKER::GetMarkerByName(name);
  if (!marker) return;
  place(markerPlacement(*marker));
}

float Vehicle::standingHeight() const {
  const pp::VehicleInstance& car = kit();
  float h = 0;
  for (int i = 0; i < car.wheelCount(); ++i) {
    const pp::VehicleWheelParams& wheel = car.data.wheels[static_cast<std::size_t>(i)];
    const pp::VehicleSuspensionWheel& spring = car.suspension.wheels[static_cast<std::size_t>(i)];
    // Wheel radius 0.4, hardpoint at y -0.1 and spring length 0.3 give 0.4 + 0.1 + 0.3 = 0.8. The
    // result is the mean over the wheels, 0 for a kit without any.
    h += wheel.radius - spring.hardpointChassisSpace.y + spring.length;
  }
  return car.wheelCount() > 0 ? h / static_cast<float>(car.wheelCount()) : 0.0f;
}

void Vehicle::setTransform(const math::Matrix44& placement, bool snapToGround, bool resetWheels, bool resetState) {
  pp::VehicleInstance& car = kit();
  pp::RigidBody* body = chassis();
  body->activate();
  math::Matrix44 target = placement;
  // The rows of a placement need not be unit or square, yet the body's rotation and the height
  // along up below rely on both.
  orthonormalise(target);
  PhysicsWorld* physics = PhysicsWorld::get();
  if (networkReplace_) gReplaceBefore = row(target, 3);
  if (snapToGround && physics) {
    math::Vector4 from = row(target, 3), to = from;
    to.y -= kSnapRayLength;
    PhysicsRayHit hit;
    // A ray from y 5 ends at y -5. When it hits nothing the placement keeps its own height.
    if (physics->castRay(from, to, hit, body->filterWord())) {
      float h = standingHeight();
      math::Vector4 up = row(target, 1);
      // The height is laid off along the car's own up, not the world's: a hit at y 2 with up (0,
      // 1, 0) and height 0.8 puts the chassis at y 2.8, while a tilted car is also shifted
      // sideways.
      setRow(target, 3, {hit.point.x + up.x * h, hit.point.y + up.y * h, hit.point.z + up.z * h, 0});
    }
  }
  if (networkReplace_) gReplaceAfter = row(target, 3);
  // The flag serves one call only, and it is used up even when no snap took place.
  networkReplace_ = false;
  lastPlacement_ = target;
  // Without this the car would carry its old motion into the new place. A caller that wants it
  // moving sets a velocity afterwards, as respawned does.
  body->setLinearVelocity({0, 0, 0, 0});
  body->setAngularVelocity({0, 0, 0, 0});
  body->setTransform(physics::toHkTransform(target));
  kitCar_.updateTransmissionRatio(data_->topSpeed);
  if (resetWheels) car.teleported();
  antenna_.repose(target);
  if (resetState) resetVehicleState();
}

// Viscosity, damper threshold and a computer car's mass return to their saved values, but slip
// angles and extra torque go to 0, as the constructor left them.
void Vehicle::resetVehicleState(bool refilter) {
  pp::VehicleInstance& car = kit();
  stopBoost();
  removeOrientActions();
  car.velocityDamper.collisionThreshold = savedDamperThreshold_;
  for (int i = 0; i < savedWheels(car); ++i)
    car.data.wheels[static_cast<std::size_t>(i)].viscosityFriction = savedViscosity_[i];
  if (aiControlled() && chassis()->mass() != savedMass_)
    chassis()->setMassProperties(savedMass_, chassis()->inertia(), chassis()->centreOfMass());
  for (pp::VehicleWheelParams& wheel : car.data.wheels) wheel.slipAngle = 0;
  car.data.extraTorqueFactor = 0;
  boostHold_ = 0;
  replaceRequest_ = false;
  clearAirborne();
  rpmSum_ = 0;
  rpmFrames_ = 0;
  rpmRing_.clear();
  if (refilter) applyFilter(chassisFilter(), wheelCollideFilter());
}

void Vehicle::respawnAfterReplace() {
  // Without the marker the car isn't moved, but the rest of the respawn still runs.
  if (vmrk::MARKER_DESCR* marker = vmrk::IMPORT_MARKER::GetMarkerByName(kPlayerMarker))
    place(markerPlacement(*marker));
  life_ = maxLife_;
  respawned(true);
  // The reset inside setTransform clears the request too, but place gets there only for the local
  // player's car. Left set, it would repeat the respawn every frame.
  replaceRequest_ = false;
}

// What every respawn ends with: the player hears of it and drives off
// forward, and the car is a ghost for a while.
void Vehicle::respawned(bool found) {
  if (isLocalPlayer()) {
    if (orn::GameEventManager* hub = events()) hub->onVehicleRespawned(this, found);
    if (RenderSettings* settings = RenderSettings::get()) settings->resetHdr();
    pp::Transform t = chassis()->transform();
    // The placement zeroed the velocity, so the push along the forward axis has to follow it.
    chassis()->setLinearVelocity({t.axis[2].x * kRespawnSpeed, t.axis[2].y * kRespawnSpeed,
                                  t.axis[2].z * kRespawnSpeed, 0});
  }
  // A computer's car finds its own way back along its path.
  if (auto* driver = dynamic_cast<car_path::AIVehicleController*>(controller_)) driver->onRespawned();
  heldByNpc = false;
  // This must come after place, which switches the ghost mode off.
  setGhost(true, data_->maxGhostTime, data_->ghostShowDelay);
  resetDamageState();
}

void Vehicle::lastNetworkReplace(math::Vector4* before, math::Vector4* after) {
  if (before) *before = gReplaceBefore;
  if (after) *after = gReplaceAfter;
}

void Vehicle::setThrottle(float dt) {
  if (!active_) return;
  // The controller lock isn't asked here, only in setControllerValue and update.
  if (controller_) controller_->afterPhysicsStep(dt);
  airStep(dt);
}

void Vehicle::setControllerValue(float dt) {
  if (!active_) return;
  if (controller_ && !controllerLocked_) controller_->updateInput(dt);
  // Runs for a locked car as well, so the kit's own step goes on without driver input.
  kitCar_.afterStep();
}

void Vehicle::update(float dt) {
  dt_ = dt;
  // Counted before the active check, because a hidden car is inactive and its delay still has to
  // run out.
  hideDelay_ = hideDelay_ > dt ? hideDelay_ - dt : 0;
  if (!active_) return;
  updateBomb();
  // A requested respawn comes first, so the velocity, the mesh and the sounds below already belong
  // to the new place.
  if (replaceRequest_) respawnAfterReplace();
  updateGhost(dt);
  updateRecovery(dt);

  pp::RigidBody* body = chassis();
  linearVelocity_ = physics::toVector4(body->linearVelocity());
  if (controller_ && !controllerLocked_) controller_->updateTransform(dt);
  camera::GameCamera* view = camera::GameCamera::exists() ? camera::GameCamera::get() : nullptr;
  updateLod(view ? &view->camera : nullptr);
  if (isLocalPlayer()) updateBoost(dt);
  updateSounds(dt);
  updateSurfaceEffects(dt);
  advanceWheelSpin(dt);

  math::Vector4 position;
  getTransform(&position);
  if (hud::MinimapImport* minimap = hud::MinimapImport::get())
    minimap->addVehicleMarker(position.x, position.z, !isLocalPlayer());
  float at[4] = {position.x, position.y, position.z, 0};
  float velocity[4] = {linearVelocity_.x, linearVelocity_.y, linearVelocity_.z, 0};
  emitter_.setPosition(at, velocity);
  if (isLocalPlayer()) updateOverheadTracker();
  updateWheelTraces();

  if (wallDeflectTime_ > 0) {
    wallDeflectTime_ -= dt;
    PhysicsWorld* physics = PhysicsWorld::get();
    // The action may have left the world by another way, such as a reset, so its world is checked
    // before it is removed.
    if (wallDeflectTime_ <= 0 && physics && wallDeflect_->world()) physics->removeAction(wallDeflect_.get());
  }
  updateCutScenes(dt);
  if (isLocalPlayer()) updateDrift(dt);

  pp::VehicleInstance& car = kit();
  car.tyreMarks.update(car);

  if (isLocalPlayer()) {
    rpmSum_ += car.rpm();
    if (++rpmFrames_ >= kRpmFrames) {
      // The factor 0.2 is one over kRpmFrames: five frames at 3000 sum to 15000 and report 3000.
      // Changing the frame count means changing the factor too.
      if (orn::GameEventManager* hub = events()) hub->onPlayerRPMChanged(this, rpmSum_ * 0.2f);
      rpmSum_ = 0;
      rpmFrames_ = 0;
    }
  }
}

}  // namespace game
