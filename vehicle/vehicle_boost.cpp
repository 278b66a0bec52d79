// The race state a car's driver spends and gets back: the boost reserve,
// ghost mode after a respawn, and the grip the input controller takes.
#include <algorithm>

#include "app/orn/game_event_manager.h"
#include "game/level/mesh_layout.h"
#include "game/physics/collision_layers.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "gfx/material/material.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "input/vdm/joystick_vibra_system.h"
#include "platform/physics/group_filter.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr char kBoostEffect[] = "Boost_Initiation";
constexpr char kBoostSound[] = "play_vehicle_boost";
constexpr char kOpponentBoostSound[] = "play_vehicle_opponent_boost";
constexpr char kBoostStopSound[] = "stop_vehicle_boost";
constexpr char kOpponentBoostStopSound[] = "stop_vehicle_opponent_boost";
constexpr char kGhostColorParameter[] = "ghostColor";
// The ghost ends once the chassis is this far from everything.
constexpr float kGhostClearance = 0.01f;

// Grip is switched on four wheels at most. A kit with fewer is walked only to its own count, so a
// three-wheeled one touches entries 0 to 2.
int gripWheels(const pp::VehicleInstance& kit) { return std::min(kit.wheelCount(), 4); }

}  // namespace

// Refused while a boost already runs or the reserve is empty, so the sound and the effect start
// once per boost rather than on each press.
void Vehicle::startBoost() {
  if (inBoost() || !(boostLeft_ > 0)) return;
  kitCar_.startBoost();
  emitter_.postEvent(isLocalPlayer() ? kBoostSound : kOpponentBoostSound);
  startEffect(kBoostEffect);
}

// The effect hangs on the root node of the mesh shown at this moment. Without a shown mesh, a root
// or the effects manager nothing starts and the caller is not told. The wreck's blast in
// updateDamage goes through here too.
void Vehicle::startEffect(const char* name) {
  VehicleMesh* shown = meshes_ ? meshes_->current : nullptr;
  gfx::SceneNode* root = shown && shown->mesh.mesh ? shown->mesh.mesh->root : nullptr;
  if (effectsEnabled_ && root)
    if (vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::get())
      effects->createEffectByName(root, nullptr, name, false);
}

// Without a running boost this returns before the stop sound, so callers need not check first. The
// reserve is left as it stands.
void Vehicle::stopBoost() {
  if (!inBoost()) return;
  kitCar_.stopBoost();
  emitter_.postEvent(isLocalPlayer() ? kBoostStopSound : kOpponentBoostStopSound);
}

// For the local player the controller is also told to skip its next input; other cars just stop
// boosting.
void Vehicle::cutBoost() {
  stopBoost();
  if (isLocalPlayer() && controller_) controller_->skipNextInput = true;
}

// The share of the reserve left: 1.5 of a maximum of 6 gives 0.25. A car whose data allows no
// boost reads 0 instead of dividing by zero.
float Vehicle::getBoostTime() const { return data_->maxBoostTime > 0 ? boostLeft_ / data_->maxBoostTime : 0.0f; }

// The inverse of getBoostTime. The fraction is not limited here; a reserve above the maximum is
// cut back by updateBoost once the car is not boosting.
void Vehicle::setBoostTime(float fraction) { boostLeft_ = fraction * data_->maxBoostTime; }

void Vehicle::onPause() {
  stopBoost();
  if (controller_) controller_->resetInput();
}

// The bomb holder boosts without end; everyone else spends the reserve
// while boosting and gets the hold time back out of it.
void Vehicle::updateBoost(float dt) {
  const VehicleGameData& d = *data_;
  if (inBoost()) {
    // Refilled every boosting frame, so the holder's reserve is reported as full.
    if (holdsBomb_) boostLeft_ = d.maxBoostTime;
    updateBoostEffects();
    boostHold_ += dt;
    vibraTimer_ += dt;
    if (!holdsBomb_) boostLeft_ -= d.boostLostSpeed * dt;
    // Each time the delay has passed the pad gets one pulse, stronger the longer the boost is
    // held: a power of 0.1 after 3 s of hold plays at 0.3.
    if (vibraTimer_ > d.vibraBoostDelay) {
      vibraTimer_ = 0;
      if (vdm::JoystickVibraSystem* vibration = controller_ ? controller_->getVibration() : nullptr)
        vibration->playAction(kBoostVibration, d.vibraBoostPower * boostHold_);
    }
    // The reserve ends at exactly 0, not slightly below, which startBoost then refuses and the
    // event below reports.
    if (boostLeft_ < 0) {
      stopBoost();
      boostLeft_ = 0;
    }
  } else {
    // Both timers fade instead of dropping to zero, so a boost resumed after a short pause carries
    // on with part of its hold and its vibration strength.
    vibraTimer_ = std::max(0.0f, vibraTimer_ - dt);
    boostHold_ = std::max(0.0f, boostHold_ - kHoldTimeFall * dt);
    boostLeft_ = std::min(boostLeft_, d.maxBoostTime);
  }
  // Sent on every update, boosting or not.
  if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onPlayerBoostChanged(this, boostLeft_, d.maxBoostTime);
}

// The ghost look and the bomb's infected colour share this one shader parameter, so the last
// caller wins. Empty material slots are passed over.
void Vehicle::setOverlayColor(const float (&color)[4]) {
  for (gfx::Material* material : overlayMaterials_)
    if (material) material->setVector4ByName(kGhostColorParameter, {color[0], color[1], color[2], color[3]});
}

void Vehicle::becomeGhost() { setGhost(true, data_->maxGhostTime, data_->ghostShowDelay); }

// A limited ghost ends on the first frame after its time that finds the
// chassis clear of every body its proximity layer meets.
void Vehicle::updateGhost(float dt) {
  // A limit of 0 or less means a ghost without an end of its own: it lasts until setGhost is
  // called from elsewhere.
  if (!ghost_ || !(ghostTimeLimit_ > 0)) return;
  ghostElapsed_ += dt;
  if (ghostElapsed_ < ghostTimeLimit_) return;
  PhysicsWorld* physics = PhysicsWorld::get();
  const pp::Shape* shape = chassis()->shape();
  if (physics && shape) {
    // A body within the clearance keeps the ghost on and the question is put again next frame.
    // With a limit of 3 s and another car 0.005 m away at 3.02 s, the ghost stays until that gap
    // exceeds 0.01 m.
    std::uint32_t query = pp::GroupFilter::calcFilterInfo(physics::kLayerProximityQueries, group_);
    PhysicsRayHit hit;
    if (physics->getClosestPoints(*shape, physics::toMatrix44(chassis()->transform()), query, kGhostClearance, hit))
      return;
  }
  setGhost(false, ghostTimeLimit_, ghostShowDelay_);
}

// Off writes zero and on writes back the saved value, never a value read from the wheel, so
// repeating a call changes nothing more.
void Vehicle::setViscosityFriction(bool on) {
  pp::VehicleInstance& car = kit();
  for (int i = 0; i < gripWheels(car); ++i)
    car.data.wheels[static_cast<std::size_t>(i)].viscosityFriction = on ? savedViscosity_[i] : 0.0f;
}

void Vehicle::setSlipAngles(bool on) {
  pp::VehicleInstance& car = kit();
  for (int i = 0; i < gripWheels(car); ++i)
    car.data.wheels[static_cast<std::size_t>(i)].slipAngle = on ? savedSlipAngles_[i] : 0.0f;
}

// One factor for the whole car, switched between zero and its saved value like the wheel grip
// above.
void Vehicle::setExtraTorque(bool on) { kit().data.extraTorqueFactor = on ? savedExtraTorque_ : 0.0f; }

}  // namespace game
