/*
 * Drives another player's car from the state records that arrive for it. readState files each
 * usable record in a history and makes the newest one the target; update pushes its velocities and
 * controls into the car, and updateTransform then moves the car part of the way there until the
 * time left runs out. In a frame update has to come first, as it refreshes the pose the move
 * starts from and counts down the pause set by a hard knock. A first record or a changed respawn
 * counter places the car at once instead. writeState passes the newest record on.
 */
#include "net/race/vehicle_ghost_net_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/paramtext/param_text.h"
#include "game/physics/conversions.h"
#include "game/ports/vehicles.h"
#include "net/race/byte_stream.h"
#include "net/race/manager.h"
#include "platform/physics/vehicle_instance.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"

namespace rk7net {

namespace pp = platform::physics;

namespace {

constexpr float kSteeringScale = 127.0f;

PlayerId::Text objectName(const game::Vehicle* vehicle) {
  Manager* manager = Manager::get();
  return manager && vehicle ? manager->findPlayerIdTextByName(vehicle->name()) : PlayerId::Text{};
}

// The time comes in microseconds. It is divided before it is narrowed, so what is kept are the low
// 32 bits of the milliseconds, which wrap after about 49.7 days. Without a manager it is 0.
std::uint32_t networkTimeMs() {
  Manager* manager = Manager::get();
  return static_cast<std::uint32_t>((manager ? manager->getNetworkTime() : 0) / 1000);
}

pp::Vector4 kitVector(const math::Vector4& v) { return {v.x, v.y, v.z, 0}; }

}  // namespace

VehicleGhostNetController::VehicleGhostNetController(const VehicleNetControllerData& data, game::Vehicle* vehicle)
    : VehicleController(vehicle), NetObject(objectName(vehicle).c_str()), data_(data) {
  resetInput();
  // Asleep until the first record, which wakes it in takeIn.
  if (vehicle) vehicle->chassis()->deactivate();
}

int VehicleGhostNetController::getKind() const { return game::ports::kNetGhostController; }

void VehicleGhostNetController::resetInput() {
  boostBefore_ = false;
  if (!vehicle) return;
  pp::VehicleDriverInputStatus& status = vehicle->kit().driverStatus;
  status.positionX = status.positionY = 0;
  status.reverseButtonPressed = status.handbrakeButtonPressed = false;
}

math::Matrix44 VehicleGhostNetController::currentPose() const {
  return game::physics::toMatrix44(vehicle->chassis()->transform());
}

void VehicleGhostNetController::readState(ByteStream& in) {
  std::uint8_t bytes[kCarStateRecordSize];
  // The buffer starts as an initial record, so a short input overwrites only the bytes it has and
  // the rest keep their initial values.
  CarStateRecord::initial().write(bytes);
  in.read(bytes, kCarStateRecordSize);
  CarStateRecord record = CarStateRecord::read(bytes);
  if (record.time == 0 || isIdentityTransform(record.transform())) return;
  switch (history_.insert(record)) {
    case CarStateHistory::kTakenFirst:
      takeIn(history_.newest(), false);
      break;
    case CarStateHistory::kTakenNewest:
      takeIn(history_.newest(), true);
      break;
    case CarStateHistory::kReplaced:
    case CarStateHistory::kDropped:
      break;
  }
}

void VehicleGhostNetController::takeIn(const CarStateRecord& record, bool blend) {
  blending_ = true;
  if (!blend) {
    fromPose_ = record.transform();
    fraction_ = 1;
    // The record stands in as its own predecessor, so the counters match and a first record is
    // never taken for a respawn.
    setTarget(record, record, false);
    if (vehicle) vehicle->chassis()->activate();
    return;
  }
  if (vehicle) fromPose_ = currentPose();
  fraction_ = 0;
  setTarget(record, history_.beforeNewest(), true);
}

void VehicleGhostNetController::setTarget(const CarStateRecord& record, const CarStateRecord& previous, bool blend) {
  targetLinear_ = unpackVector(record.linearVelocity, CarStateRecord::kLinearMaximum);
  targetAngular_ = unpackVector(record.angularVelocity, CarStateRecord::kAngularMaximum);
  targetPose_ = record.transform();
  timeLeft_ = blendTimeLeft(record.time, networkTimeMs());
  bool respawned = record.respawnCounter != previous.respawnCounter;
  if (respawned || !blend) {
    fraction_ = 1;
    timeLeft_ = kMinimumBlendTime;
    // Stays set until an update uses it, so a blend record arriving before then is snapped to as
    // well.
    snap_ = true;
  }
  // Marks the stored record, so that applyNewest makes the car a ghost and a relay carries the
  // flag on.
  if (respawned) history_.newest().set(kFlagGhost, true);
}

void VehicleGhostNetController::update(float dt) {
  if (!vehicle) return;
  if (blending_) {
    correctionPause_ -= dt;
    // The pause holds back everything below, life and boost included, and counts down only while a
    // blend is under way.
    if (correctionPause_ > 0) return;
    if (snap_) vehicle->setTransform(targetPose_, false, true, false);
    fromPose_ = currentPose();
    applyNewest();
  }
  applyLifeAndBoost();
  if (snap_) {
    snap_ = false;
    blending_ = false;
  }
}

void VehicleGhostNetController::applyNewest() {
  pp::RigidBody* chassis = vehicle->chassis();
  chassis->activate();
  chassis->setLinearVelocity(kitVector(targetLinear_));
  chassis->setAngularVelocity(kitVector(targetAngular_));
  if (history_.empty()) return;
  const CarStateRecord& newest = history_.newest();
  pp::VehicleInstance& car = vehicle->kit();
  car.driverStatus.reverseButtonPressed = newest.has(kFlagReverse);
  car.driverStatus.positionX = static_cast<float>(newest.steering) / kSteeringScale;
  car.driverInput.autoReverse = newest.has(kFlagVehicleState);
  vehicle->setGhost(newest.has(kFlagGhost), 0, 0);
}

void VehicleGhostNetController::applyLifeAndBoost() {
  if (history_.empty()) return;
  const CarStateRecord& newest = history_.newest();
  // The byte is one above the life: 51 gives 50, 1 gives 0 and 0 gives -1.
  vehicle->setVehicleLife(static_cast<float>(newest.life) - 1.0f, true);
  bool boost = newest.has(kFlagBoost);
  // boostBefore_ is the flag of the last update: off to on starts the boost, on to on refreshes
  // it, on to off stops it.
  if (boost && boostBefore_) vehicle->updateBoostEffects();
  if (boost && !boostBefore_) vehicle->startBoost();
  if (!boost && boostBefore_) vehicle->stopBoost();
  boostBefore_ = boost;
}

void VehicleGhostNetController::updateTransform(float dt) {
  if (!vehicle || !blending_ || correctionPause_ > 0) return;
  // fromPose_ is taken anew in each update, so this is the share of what is left, not of the whole
  // way: with 0.3 s left and 60 frames a second it is 1/18, then 1/17, up to 1, which makes an
  // even movement.
  float f = std::clamp(dt / timeLeft_, 0.0f, 1.0f);
  fraction_ = f;
  timeLeft_ -= dt;
  math::Matrix44 pose;
  math::Matrix44::lerpTransform(pose, fromPose_, targetPose_, f);
  vehicle->setTransform(pose, false, false, false);
  if (std::fabs(f - 1.0f) <= kFractionTolerance || timeLeft_ <= 0) blending_ = false;
}

void VehicleGhostNetController::pauseCorrection(const pp::RigidBody* other, float strength) {
  // The comparison is negated so that a NaN strength is turned away too.
  if (!other || other->isFixed() || !(strength >= kPauseStrength)) return;
  if (!game::findVehicleByChassis(other)) return;
  correctionPause_ = kCorrectionPause;
}

bool VehicleGhostNetController::setParameter(int, const char* name, int, const char* value) {
  if (!name) return false;
  using D = VehicleNetControllerData;
  struct Named {
    const char* name;
    float D::*field;
  };
  static constexpr Named kNames[] = {{"slopeChangePointX", &D::slopeChangePointX}, {"initialSlope", &D::initialSlope},
                                     {"forwYSpeed", &D::forwYSpeed},               {"forwXSpeed", &D::forwXSpeed},
                                     {"backYSpeed", &D::backYSpeed},               {"backXSpeed", &D::backXSpeed}};
  for (const Named& n : kNames) {
    if (std::strcmp(n.name, name) != 0) continue;
    data_.*n.field = paramtext::readFloat(value);
    return true;
  }
  return false;
}

bool VehicleGhostNetController::wantsToSend() {
  Manager* manager = Manager::get();
  std::int32_t mode = manager ? manager->mode() : Manager::kClosed;
  return mode == Manager::kServer || mode == Manager::kClosed;
}

void VehicleGhostNetController::writeState(ByteStream& out) {
  // ownRecord reads the car without a check, so it is asked for only when there is one.
  CarStateRecord record = !history_.empty() ? history_.newest() : vehicle ? ownRecord() : CarStateRecord::initial();
  std::uint8_t bytes[kCarStateRecordSize];
  record.write(bytes);
  out.write(bytes, kCarStateRecordSize);
}

CarStateRecord VehicleGhostNetController::ownRecord() const {
  CarStateRecord record;
  const pp::RigidBody* chassis = vehicle->chassis();
  record.setTransform(currentPose());
  record.linearVelocity = packVector(game::physics::toVector4(chassis->linearVelocity()), CarStateRecord::kLinearMaximum);
  record.angularVelocity =
      packVector(game::physics::toVector4(chassis->angularVelocity()), CarStateRecord::kAngularMaximum);
  record.time = networkTimeMs();
  record.set(kFlagGhost, vehicle->isGhost());
  record.set(kFlagBoost, boostBefore_);
  record.set(kFlagBomb, vehicle->holdsBomb());
  record.life = lifeByte(vehicle->getVehicleLife());
  record.playerId = kNoPlayer;
  return record;
}

std::uint32_t VehicleGhostNetController::getPlayerId() const {
  Manager* manager = Manager::get();
  return manager && vehicle ? manager->findPlayerIdByName(vehicle->name()) : kNoPlayer;
}

}  // namespace rk7net
