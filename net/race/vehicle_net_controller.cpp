/*
 * Drives the local car from the player's input and publishes its motion from a clone of its
 * physics system. The constructor makes the clone and leaves it asleep; updateInput, or update
 * while the controller is locked, copies the car's pose, velocities and wheel states into it and
 * wakes it. wantsToSend looks at whether the clone is awake, and writeState takes pose and
 * velocities from it and the other values from the car. updateTransform separately runs the ghost
 * rule, whose outcome goes out as a flag of the same record.
 */
#include "net/race/vehicle_net_controller.h"

#include "game/gs/game_stat_importer.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/vehicles.h"
#include "net/race/byte_stream.h"
#include "net/race/manager.h"
#include "platform/physics/system.h"
#include "platform/physics/vehicle_instance.h"
#include "vehicle/vehicle.h"

namespace rk7net {

namespace pp = platform::physics;

namespace {

constexpr std::uint32_t kNoPlayer = 0xFFFFFFFFu;

// The input controller reads the network data's six values; the rest of its tuning is off.
game::VehicleInputControllerData inputData(const VehicleNetControllerData& data) {
  game::VehicleInputControllerData input{};
  input.type = data.type;
  input.slopeChangePointX = data.slopeChangePointX;
  input.initialSlope = data.initialSlope;
  input.forwYSpeed = data.forwYSpeed;
  input.forwXSpeed = data.forwXSpeed;
  input.backYSpeed = data.backYSpeed;
  input.backXSpeed = data.backXSpeed;
  return input;
}

// Called while the base classes are being built. The returned text is a temporary that lives until
// the NetObject constructor has finished, so its c_str() is valid there but must not be kept as a
// pointer.
PlayerId::Text objectName(const game::Vehicle* vehicle) {
  Manager* manager = Manager::get();
  return manager && vehicle ? manager->findPlayerIdTextByName(vehicle->name()) : PlayerId::Text{};
}

// The division comes before the narrowing to 32 bits: 5,000,000 gives 5000. Without a manager the
// result is 0, a record time that VehicleGhostNetController ignores.
std::uint32_t networkTimeMs() {
  Manager* manager = Manager::get();
  return static_cast<std::uint32_t>((manager ? manager->getNetworkTime() : 0) / 1000);
}

// The result is borrowed from the system's own list of actions, so it is valid only while that
// system lives.
pp::VehicleInstance* carOf(const pp::System& system) {
  for (const auto& action : system.actions())
    if (auto* car = dynamic_cast<pp::VehicleInstance*>(action.get())) return car;
  return nullptr;
}

}  // namespace

VehicleNetController::VehicleNetController(const VehicleNetControllerData& data, game::Vehicle* vehicle)
    : VehicleInputController(inputData(data), vehicle), NetObject(objectName(vehicle).c_str()) {
  makeMirror();
}

VehicleNetController::~VehicleNetController() {
  game::PhysicsWorld* physics = game::PhysicsWorld::get();
  pp::RigidBody* chassis = mirrorChassis();
  // The mirror is taken out only if its chassis is still in the current network world; it may
  // never have been added, or that world may be gone. This has to happen before mirror_ drops its
  // reference.
  if (physics && chassis && chassis->world() && chassis->world() == physics->netWorld())
    physics->removePhysicsSystemFromNetWorld(mirror_.get());
}

void VehicleNetController::makeMirror() {
  game::PhysicsWorld* physics = game::PhysicsWorld::get();
  if (!vehicle || !vehicle->system() || !physics || !physics->netWorld()) return;
  cstl::RefPtr<pp::System> copy = vehicle->system()->clone();
  pp::VehicleInstance* car = copy ? carOf(*copy) : nullptr;
  if (!car) return;
  mirror_ = copy;
  // A raw pointer into the system that mirror_ keeps alive, so the two are set together. The early
  // returns above leave both null, and the other methods test for that.
  mirrorCar_ = car;
  physics->addPhysicsSystemToNetWorld(mirror_.get());
  // Asleep until the first copyStateToMirror, so wantsToSend stays false before the mirror has
  // been given a state.
  car->chassis()->deactivate();
}

pp::RigidBody* VehicleNetController::mirrorChassis() const { return mirrorCar_ ? mirrorCar_->chassis() : nullptr; }

int VehicleNetController::getKind() const { return game::ports::kNetPlayerController; }

void VehicleNetController::resetInput() {
  VehicleInputController::resetInput();
  rule_.reset();
}

void VehicleNetController::update(float dt) {
  VehicleInputController::update(dt);
  if (vehicle && vehicle->controllerLocked()) copyStateToMirror();
}

void VehicleNetController::updateInput(float dt) {
  VehicleInputController::updateInput(dt);
  copyStateToMirror();
}

void VehicleNetController::updateTransform(float dt) {
  if (!vehicle) return;
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  // Filled by position, so the order must match GhostModeRule::Car. Without a stat importer the
  // wrong-way time counts as 0.
  GhostModeRule::Car car{stats ? stats->getWrongWayTime(vehicle) : 0.0f, vehicle->isResting(),
                         vehicle->contacts().total() > 0, vehicle->isGhost(), vehicle->ghostTimeLimit() > 0};
  switch (rule_.step(dt, car)) {
    case GhostModeRule::kGhostOn:
      vehicle->setGhost(true, 0, 0);
      break;
    case GhostModeRule::kStartTimedEnd:
      vehicle->setGhost(true, kTimedEndLimit, kTimedEndShowDelay);
      break;
    case GhostModeRule::kNothing:
      break;
  }
}

void VehicleNetController::copyStateToMirror() {
  pp::RigidBody* to = mirrorChassis();
  if (!to || !vehicle) return;
  const pp::RigidBody* from = vehicle->chassis();
  const pp::VehicleInstance& car = vehicle->kit();
  // Being awake is also what wantsToSend tests, so each copy makes the car eligible for sending.
  to->activate();
  to->setTransform(from->transform());
  to->setLinearVelocity(from->linearVelocity());
  to->setAngularVelocity(from->angularVelocity());
  mirrorCar_->driverStatus = car.driverStatus;
  mirrorCar_->driverInput.autoReverse = car.driverInput.autoReverse;
  mirrorCar_->copyWheelStates(car);
}

void VehicleNetController::onRespawn() {
  if (pp::RigidBody* chassis = mirrorChassis()) chassis->requestDeactivation();
  copyStateToMirror();
  // The remainder keeps the counter in 0 to 254: 254 + 1 = 255 gives 0. Receivers react to a
  // change of the value, not to its size.
  outgoing_.respawnCounter = static_cast<std::uint8_t>((outgoing_.respawnCounter + 1) % kRespawnCounterCycle);
}

bool VehicleNetController::wantsToSend() {
  if (vehicle && vehicle->winnerCutScenePending()) return false;
  pp::RigidBody* chassis = mirrorChassis();
  return chassis && chassis->isActive();
}

void VehicleNetController::writeState(ByteStream& out) {
  if (vehicle) {
    // Falls back to the real chassis when there is no mirror, so a direct call still writes a
    // usable pose.
    pp::RigidBody* chassis = mirrorChassis() ? mirrorChassis() : vehicle->chassis();
    const pp::VehicleInstance& car = vehicle->kit();
    outgoing_.time = networkTimeMs();
    outgoing_.setTransform(game::physics::toMatrix44(chassis->transform()));
    pp::Vector4 v = chassis->linearVelocity(), w = chassis->angularVelocity();
    // Scaled before packing, so kLinearMaximum applies to the scaled values: a velocity of (10, 0,
    // -20) is packed as (3, 0, -6).
    outgoing_.linearVelocity =
        packVector({v.x * kVelocityScale, v.y * kVelocityScale, v.z * kVelocityScale, 0}, CarStateRecord::kLinearMaximum);
    outgoing_.angularVelocity = packVector({w.x * kVelocityScale, w.y * kVelocityScale, w.z * kVelocityScale, 0},
                                           CarStateRecord::kAngularMaximum);
    outgoing_.steering = steeringByte(car.driverStatus.positionX);
    // The record persists between sends, so the flags of the previous one are cleared first.
    outgoing_.flags = 0;
    outgoing_.set(kFlagReverse, car.driverStatus.reverseButtonPressed);
    outgoing_.set(kFlagHandbrake, car.driverStatus.handbrakeButtonPressed);
    outgoing_.set(kFlagVehicleState, car.driverInput.autoReverse);
    outgoing_.set(kFlagGhost, vehicle->isGhost());
    outgoing_.set(kFlagBoost, vehicle->inBoost());
    outgoing_.set(kFlagBomb, vehicle->holdsBomb());
    outgoing_.life = lifeByte(vehicle->getVehicleLife());
    Manager* manager = Manager::get();
    outgoing_.playerId = manager ? manager->getLocalPlayerId() : 0;
  }
  // Without a vehicle the record goes out as it last stood. The size is the same in either case,
  // and readState relies on that.
  std::uint8_t bytes[kCarStateRecordSize];
  outgoing_.write(bytes);
  out.write(bytes, kCarStateRecordSize);
}

void VehicleNetController::readState(ByteStream& in) {
  // The bytes are read although they are unused, so that the stream moves past this car's record.
  std::uint8_t dropped[kCarStateRecordSize];
  in.read(dropped, kCarStateRecordSize);
}

std::uint32_t VehicleNetController::getPlayerId() const {
  Manager* manager = Manager::get();
  return manager && vehicle ? manager->findPlayerIdByName(vehicle->name()) : kNoPlayer;
}

}  // namespace rk7net
