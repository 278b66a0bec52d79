/*
 * Turns keyboard and game controller state into the car's driver input, once per fixed physics
 * step. A layout and a variant choose which key identifiers feed the action slots; Binder builds
 * the events in one event group, which owns them, while slots_ only points at them. A change of
 * layout, device or dead zone merely raises rebuildPending_, and the next updateInput rebuilds
 * before it updates the group and reads the slots. The steering position lives in the kit between
 * steps, so each step moves on from the value it finds there. The finish spin-out runs apart from
 * this, armed by onVehicleEvent and played out by update.
 */
#include "vehicle/controller/vehicle_input_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "app/orn/game_event_manager.h"
#include "core/mem/allocation.h"
#include "core/paramtext/param_text.h"
#include "datacompile/type/compiled_type.h"
#include "game/ports/vehicles.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"
#include "math/random/random.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr float kPi = 3.14159265f;
// Presses and releases of a key; the analog steering keys react sooner.
constexpr float kPress = 0.4f, kRelease = 0.15f;
constexpr float kAnalogPress = 0.05f, kAnalogRelease = 0.05f;
// A key identifier's device kind and channel, by identifier.
constexpr std::int32_t kKeyCount = 44;
// Identifiers 23 to 37 are keyboard keys; 0 to 22 and 38 to 43 belong to the game controller, the
// last two of them analog.
constexpr std::int32_t kFirstKeyboardKey = 23, kFirstLateControllerKey = 38, kFirstAnalogKey = 42;
// Indexed by identifier, so entries must keep their places. A channel is unique only within its
// device kind: identifiers 30 and 39 both give 73, the first on the keyboard, the second on the
// controller.
constexpr std::int32_t kKeyChannels[kKeyCount] = {
    9,  5,  7,  11, 6,  8,  12, 25, 26, 23, 24, 29, 30, 43, 44, 49, 50, 47, 48, 1,  3,  4,
    2,  86, 87, 84, 85, 35, 70, 58, 73, 33, 47, 48, 46, 30, 59, 32, 72, 73, 70, 71, 74, 75};
// Steering moves at least this much a second towards its target.
constexpr float kMinSteerStep = 0.05f;
// Air rotation below this is not applied.
constexpr float kAirDeadZone = 0.15f;
constexpr char kPedalDownSound[] = "play_pedal_down";
constexpr char kPedalUpSound[] = "play_pedal_up";
constexpr char kEngineStartEffect[] = "Car_Engine_exhaust_Initiation";

std::int32_t kindOfKey(int id) {
  return id >= kFirstKeyboardKey && id < kFirstLateControllerKey ? inp::kKeyboard : inp::kJoystick;
}

// Moves current towards target by rate × the distance a second, at least
// minStep a second, and never past it.
float approach(float current, float target, float rate, float minStep, float dt) {
  float distance = std::fabs(target - current);
  // The step shrinks with the distance, so the floor is what lets the value arrive at all. With
  // rate 4 and dt 0.02, a distance of 1 gives a step of 0.08; a distance of 0.01 gives 0.05 × 0.02
  // = 0.001 instead of 0.0008.
  float step = std::max(minStep, distance * rate) * dt;
  if (step > distance) return target;
  return current + (target > current ? step : -step);
}

template <typename Event, typename... Sources>
inp::EVENT* combine(inp::EVENT_GROUP* group, Sources*... sources) {
  // One null source is enough to give up, before anything is allocated. This is how a key that
  // could not be made empties every combination above it.
  if ((... || !sources)) return nullptr;
  return inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) Event(group, sources...));
}

// Whether the controller reads a player's input through this class.
VehicleInputController* inputControllerOf(Vehicle* vehicle) {
  if (!vehicle) return nullptr;
  int kind = vehicle->controllerKind();
  // Kind 2 passes too because the local network player's controller derives from this class; the
  // cast below then confirms the actual type.
  if (kind != ports::kInputController && kind != ports::kNetPlayerController) return nullptr;
  return dynamic_cast<VehicleInputController*>(vehicle->getController());
}

}  // namespace

// Builds the events of one rebuild in the group; whatever cannot be made is
// null, and so is everything made from it.
class VehicleInputController::Binder {
 public:
  explicit Binder(inp::EVENT_GROUP* group) : group_(group) {}

  inp::EVENT* key(int id) {
    if (id < 0 || id >= kKeyCount) return nullptr;
    bool analog = id >= kFirstAnalogKey;
    inp::EVENT_KEY* key = nullptr;
    // The result comes back through the pointer, which stays null unless create sets it. The group
    // is handed over here, so the caller never deletes the key.
    inp::EVENT_KEY::create(group_, &key, kindOfKey(id), kKeyChannels[id], analog ? kAnalogPress : kPress,
                           analog ? kAnalogRelease : kRelease);
    return key;
  }
  // The OR of the keys, in order.
  inp::EVENT* any(std::initializer_list<int> ids) {
    inp::EVENT* result = nullptr;
    // Built from the last key backwards, so three keys nest as first OR (second OR third). An
    // identifier listed twice gets two key events and does not change the outcome.
    for (auto it = std::rbegin(ids); it != std::rend(ids); ++it) {
      inp::EVENT* k = key(*it);
      result = result ? either(k, result) : k;
      if (!result) return nullptr;
    }
    return result;
  }
  inp::EVENT* either(inp::EVENT* a, inp::EVENT* b) { return combine<inp::EVENT_OR>(group_, a, b); }
  inp::EVENT* both(inp::EVENT* a, inp::EVENT* b) { return combine<inp::EVENT_AND>(group_, a, b); }
  inp::EVENT* isNot(inp::EVENT* a) { return combine<inp::EVENT_NOT>(group_, a); }
  inp::EVENT* rising(inp::EVENT* a) { return combine<inp::EVENT_SINGLE_FRONT>(group_, a); }
  inp::EVENT* falling(inp::EVENT* a) { return combine<inp::EVENT_SINGLE_BACKSIDE>(group_, a); }
  inp::EVENT* edge(std::initializer_list<int> ids) { return rising(any(ids)); }

 private:
  inp::EVENT_GROUP* group_;
};

// The call to resetInput in here runs this class's version even when a derived controller is being
// built. The bindings are only marked as pending, so every slot stays null until the first
// updateInput.
VehicleInputController::VehicleInputController(const VehicleInputControllerData& data, Vehicle* vehicle)
    : VehicleController(vehicle),
      data_(data),
      group_(new (MEM_NEW_IN(mem::getSystemDefaultPool()))
                 inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEventCapacity)) {
  resetInput();
  resetBindings();
}

// The group deletes every action event with itself.
VehicleInputController::~VehicleInputController() {
  // Must name the same pool the constructor allocated the group from.
  if (group_) mem::deleteFromPool(group_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

// Without a vehicle only the controller's own timers and flags are cleared. Bindings, layout and
// device are untouched, so a reset costs no rebuild.
void VehicleInputController::resetInput() {
  airTime_ = 0.0f;
  spinPending_ = spinActive_ = false;
  reverseDelay_ = kReverseDelay;
  if (!vehicle) return;
  pp::VehicleInstance& kit = vehicle->kit();
  kit.driverStatus.positionX = kit.driverStatus.positionY = 0.0f;
  kit.driverStatus.reverseButtonPressed = kit.driverStatus.handbrakeButtonPressed = false;
  kit.driverInput.autoReverse = false;
}

// The flag may be raised before the new pair is stored, since rebuild reads the pair only at the
// next input step. A layout outside 0 to 3 is accepted and leaves every slot unbound.
void VehicleInputController::activateLayout(int layout, int variant) {
  if (layout == layout_ && variant == variant_) return;
  resetBindings();
  layout_ = layout;
  variant_ = variant;
}

void VehicleInputController::setDevice(inp::Device* device) {
  if (device == device_) return;
  device_ = device;
  resetBindings();
  // The camera hears of the device at once, even when it is null, without waiting for the rebuild.
  // The vibration player keeps its former device in that case.
  if (VehicleCamera* camera = vehicle ? vehicle->getCamera() : nullptr) camera->setInput(device_, layout_);
  if (device_) vibration_.setActiveDevice(device_);
}

void VehicleInputController::fill(int i, inp::EVENT* event) {
  // The first event wins and a later one for the same slot is ignored, which is why rebuild
  // empties the slots first.
  if (!slots_[i]) slots_[i] = event;
}

// An unbound slot reads as inactive here and as 0 in value, so a binding that failed switches off
// its action and needs no check by the callers.
bool VehicleInputController::active(int i) const { return slots_[i] && slots_[i]->isActive(); }

float VehicleInputController::value(int i) const { return slots_[i] ? slots_[i]->current().x : 0.0f; }

void VehicleInputController::rebuild() {
  // Deleting the group's events leaves the slots pointing at freed memory until the next line
  // clears them; nothing may read a slot in between.
  if (group_) group_->DeleteAll();
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  Binder b(group_);
  if (layout_ >= 0 && layout_ < kLayouts) {
    bindLayout(b);
    fill(kAnalogLeft, b.key(42));
    fill(kAnalogRight, b.key(43));
  }
  // A change made by activateLayout reaches the camera only through this call, as that method just
  // stores the pair.
  if (VehicleCamera* camera = vehicle ? vehicle->getCamera() : nullptr) camera->setInput(device_, layout_);
  // Has to follow bindLayout and the analog keys, because the derived events are made from the
  // slots those have filled.
  if (layout_ >= 0 && layout_ < kLayouts) bindDerived(b);
}

// The layouts' keys by identifier, slot by slot; v1 and v2 are the variants.
void VehicleInputController::bindLayout(Binder& b) {
  // Any variant other than 1 or 2 gets the default keys, and 2 differs from them only in the brake
  // of layout 1 and the boost of layout 2.
  bool v1 = variant_ == 1, v2 = variant_ == 2;
  switch (layout_) {
    case 0:
      // Where a variant has no key of its own the choice repeats one already listed: variant 0
      // asks for 23, 5, 38 and 23 again, which adds nothing.
      fill(kAccelerate, b.any({23, 5, 38, v1 ? 7 : 23}));
      fill(kBrake, b.any({24, 2, 19, 39, v1 ? 8 : 24}));
      fill(kSteerLeft, b.any({25, 9, 17}));
      fill(kSteerRight, b.any({26, 10, 18}));
      fill(kHandbrake, b.any({28, 21, v1 ? 6 : 4}));
      // Jump and respawn are bound to the press edge, so holding the key does not repeat the
      // action at every step.
      fill(kJump, b.edge({30, 20, v1 ? 4 : 20}));
      fill(kRespawn, b.edge({35, 0}));
      fill(kBoost, b.any({29, 1, 22}));
      // Variant 1 uses 7 and 8 for throttle and brake, so they are taken out of the pitch keys
      // here and in the other layouts.
      fill(kPitchForward, b.any({31, v1 ? 31 : 7, 15}));
      fill(kPitchBackward, b.any({32, v1 ? 32 : 8, 16}));
      // Outside variant 1 the car rolls by its own key, or by a controller key of the handbrake
      // held together with a steering key: 21 or 4 with 9 or 17 here. The other layouts follow the
      // same pattern with their own handbrake keys.
      fill(kRollLeft, v1 ? b.any({17, 34}) : b.either(b.key(34), b.both(b.any({21, 4}), b.any({9, 17}))));
      fill(kRollRight, v1 ? b.any({18, 33}) : b.either(b.key(33), b.both(b.any({21, 4}), b.any({10, 18}))));
      fill(kYawLeft, b.any({25, 9, 17}));
      fill(kYawRight, b.any({26, 10, 18}));
      break;
    case 1:
      fill(kAccelerate, b.any({23, 5, v1 ? 40 : 38, v1 ? 7 : 23}));
      fill(kBrake, b.any({24, 2, v2 ? 19 : 2, v1 ? 41 : 39, v1 ? 8 : 24}));
      fill(kSteerLeft, b.any({25, 9, 17}));
      fill(kSteerRight, b.any({26, 10, 18}));
      fill(kHandbrake, b.any({30, v1 ? 21 : 22, v1 ? 6 : 4}));
      fill(kJump, b.edge({29, v1 ? 20 : 21, v1 ? 4 : 21}));
      fill(kRespawn, b.edge({35, 0}));
      fill(kBoost, b.any({28, 1, v1 ? 22 : 20}));
      fill(kPitchForward, v1 ? b.any({31, 15}) : b.any({31, 7, 15}));
      fill(kPitchBackward, v1 ? b.any({32, 16}) : b.any({32, 8, 16}));
      fill(kRollLeft, v1 ? b.any({17, 34}) : b.either(b.key(34), b.both(b.any({22, 4}), b.any({9, 17}))));
      fill(kRollRight, v1 ? b.any({18, 33}) : b.either(b.key(33), b.both(b.any({22, 4}), b.any({10, 18}))));
      fill(kYawLeft, b.any({25, 9, 17}));
      fill(kYawRight, b.any({26, 10, 18}));
      break;
    case 2:
      fill(kAccelerate, b.any({34, v1 ? 4 : 5, 38, v1 ? 7 : 34}));
      fill(kBrake, b.any({36, v1 ? 1 : 4, v1 ? 21 : 19, 39, v1 ? 8 : 36}));
      fill(kSteerLeft, b.any({25, 9, 17}));
      fill(kSteerRight, b.any({26, 10, 18}));
      fill(kHandbrake, b.any({28, v1 ? 19 : 22}));
      fill(kJump, b.edge({30, v1 ? 22 : 20, v1 ? 5 : 20}));
      fill(kRespawn, b.edge({35, 0}));
      fill(kBoost, b.any({29, 2, v2 ? 21 : 2}));
      fill(kPitchForward, v1 ? b.any({23, 15}) : b.any({23, 7, 15}));
      fill(kPitchBackward, v1 ? b.any({24, 16}) : b.any({24, 8, 16}));
      fill(kRollLeft, v1 ? b.any({17, 37}) : b.either(b.key(37), b.both(b.key(22), b.any({9, 17}))));
      fill(kRollRight, v1 ? b.any({18, 31}) : b.either(b.key(31), b.both(b.key(22), b.any({10, 18}))));
      fill(kYawLeft, b.any({25, 9, 17}));
      fill(kYawRight, b.any({26, 10, 18}));
      break;
    case 3:
      fill(kAccelerate, b.any({31, v1 ? 4 : 5, 20, v1 ? 40 : 38, v1 ? 7 : 31}));
      fill(kBrake, b.any({32, v1 ? 1 : 4, 21, v1 ? 41 : 39, v1 ? 8 : 32}));
      fill(kSteerLeft, b.any({34, 9, 17}));
      fill(kSteerRight, b.any({33, 10, 18}));
      fill(kHandbrake, b.any({28, 19}));
      fill(kJump, b.edge({30, 22, v1 ? 5 : 22}));
      fill(kRespawn, b.edge({35, 0}));
      fill(kBoost, b.any({29, 2}));
      fill(kPitchForward, v1 ? b.any({23, 15}) : b.any({23, 7, 15}));
      fill(kPitchBackward, v1 ? b.any({24, 16}) : b.any({24, 8, 16}));
      fill(kRollLeft, v1 ? b.any({17, 25}) : b.either(b.key(25), b.both(b.key(19), b.any({9, 17}))));
      fill(kRollRight, v1 ? b.any({18, 26}) : b.either(b.key(26), b.both(b.key(19), b.any({10, 18}))));
      fill(kYawLeft, b.any({34, 9, 17}));
      fill(kYawRight, b.any({33, 18}));
      break;
    default:
      break;
  }
}

void VehicleInputController::bindDerived(Binder& b) {
  inp::EVENT** s = slots_;
  // Slots 8 to 13 are the six pitch, roll and yaw directions. If one of them is unbound the whole
  // OR is null, and so is the release event made from it on the next line.
  fill(kAnyAirKey, b.either(s[8], b.either(s[9], b.either(s[10], b.either(s[11], b.either(s[12], s[13]))))));
  fill(kAirKeysReleased, b.falling(s[kAnyAirKey]));
  // Boost starts on the press of its key while the throttle is already held and the brake is not.
  // Holding boost first and pressing the throttle afterwards does not start it.
  fill(kBoostStart, b.both(b.both(s[kAccelerate], b.rising(s[kBoost])), b.isNot(s[kBrake])));
  // Fires when either of the two keys is let go after both were held.
  fill(kBoostEnd, b.falling(b.both(s[kAccelerate], s[kBoost])));
  fill(kSteerOnBothPedals,
       b.both(b.both(s[kAccelerate], s[kBrake]),
              b.either(s[kSteerLeft], b.either(s[kSteerRight], b.either(s[kAnalogLeft], s[kAnalogRight])))));
  fill(kSteerOnBothPedalsEnd, b.falling(s[kSteerOnBothPedals]));
  fill(kPedalDown, b.either(b.rising(s[kAccelerate]), b.rising(s[kBrake])));
  fill(kPedalUp, b.either(b.falling(s[kAccelerate]), b.falling(s[kBrake])));
  fill(kThrottlePressed, b.rising(s[kAccelerate]));
}

void VehicleInputController::updateInput(float dt) {
  if (!vehicle) return;
  if (rebuildPending_) {
    rebuildPending_ = false;
    rebuild();
  }
  // Runs in a skipped step too, so the events keep following the device. The return below then
  // leaves the kit with the driver input it already had.
  if (group_) group_->update(dt);
  if (skipNextInput) {
    skipNextInput = false;
    return;
  }
  airRotation(dt);
  if (active(kJump)) vehicle->jump();
  if (active(kRespawn))
    if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->onRespawnButtonPressed(vehicle, false);
  // Start is tested first, so a step in which both events are active starts the boost.
  if (active(kBoostStart))
    vehicle->startBoost();
  else if (active(kBoostEnd))
    vehicle->stopBoost();

  pp::VehicleInstance& kit = vehicle->kit();
  float x = kit.driverStatus.positionX;
  // The bindings' throttle is positive on the brake; the kit's pedal is positive forwards.
  float y = active(kBrake) ? value(kBrake) : active(kAccelerate) ? -value(kAccelerate) : 0.0f;
  bool pedal = active(kAccelerate) || active(kBrake);
  bool steering = true;
  if (active(kAnalogLeft)) {
    // The analog keys set the position directly, with no gradual approach. The square root lifts
    // small deflections: 0.25 steers by 0.5, while 0 and 1 stay as they are.
    x = -std::sqrt(value(kAnalogLeft));
  } else if (active(kAnalogRight)) {
    x = std::sqrt(value(kAnalogRight));
  } else if (active(kSteerLeft)) {
    x = approach(x, -value(kSteerLeft), data_.forwXSpeed, kMinSteerStep, dt);
  } else if (active(kSteerRight)) {
    x = approach(x, value(kSteerRight), data_.forwXSpeed, kMinSteerStep, dt);
  } else {
    // With no steering key the position returns to the centre at its own rate. It counts as not
    // steering from the first such step, even while positionX is still away from 0.
    x = approach(x, 0.0f, data_.backXSpeed, kMinSteerStep, dt);
    steering = false;
  }
  vehicle->setViscosityFriction(!steering);
  vehicle->setSlipAngles(pedal || steering);
  vehicle->setExtraTorque(pedal);

  bool brakeOnly = active(kBrake) && !active(kAccelerate);
  bool reverse = false;
  if (kit.isReversing()) {
    reverse = true;
  } else if (vehicle->isResting()) {
    // The delay counts time at rest, whether or not the brake is held, and starts over once the
    // car moves. With a dt of 0.03 it runs 0.07, 0.04, 0.01, -0.02, so the fourth step is the
    // first that may reverse. Holding the throttle as well prevents it.
    reverseDelay_ -= dt;
    reverse = reverseDelay_ <= 0.0f && brakeOnly;
  } else {
    reverseDelay_ = kReverseDelay;
  }

  kit.driverStatus.positionY = -std::clamp(y, -1.0f, 1.0f);
  kit.driverStatus.positionX = std::clamp(x, -1.0f, 1.0f);
  kit.driverStatus.reverseButtonPressed = false;
  kit.driverStatus.handbrakeButtonPressed = active(kHandbrake);
  kit.driverInput.autoReverse = reverse;

  if (active(kPedalDown)) vehicle->playSound(kPedalDownSound);
  if (active(kPedalUp)) vehicle->playSound(kPedalUpSound);
  if (active(kThrottlePressed)) vehicle->startEffect(kEngineStartEffect);
  vehicle->accelerating = active(kAccelerate);
}

// Works out the wanted rotation, switches the vehicle's air control on or off from the key events,
// and then applies each axis at a strength that grows with the time since control began.
void VehicleInputController::airRotation(float dt) {
  if (!vehicle->canStartAirControl()) return;
  float pitch = active(kPitchForward) ? value(kPitchForward) : active(kPitchBackward) ? -value(kPitchBackward) : 0.0f;
  float roll = 0.0f, yaw = 0.0f;
  // Roll shuts out yaw because the two share keys: holding the handbrake key with a steering key
  // makes both slots active, and only the roll is meant to act.
  if (active(kRollLeft))
    roll = -value(kRollLeft);
  else if (active(kRollRight))
    roll = value(kRollRight);
  else
    yaw = active(kYawLeft) ? value(kYawLeft) : active(kYawRight) ? -value(kYawRight) : 0.0f;
  // Scales pitch and roll to a combined length of 1, so only their direction counts. Both at 1
  // give about 0.71 each, and a lone pitch of 0.3 becomes 1. Yaw keeps its raw value.
  float length = std::sqrt(pitch * pitch + roll * roll);
  if (length > 0.0f) {
    pitch /= length;
    roll /= length;
  }
  if (active(kAnyAirKey)) {
    // The ramp restarts only when control is about to begin; adding a second key while already
    // turning keeps the strength reached.
    if (!vehicle->airborne().airControl) airTime_ = 0.0f;
    vehicle->startAirControl();
  } else if (pitch == 0.0f && roll == 0.0f && yaw == 0.0f && active(kAirKeysReleased)) {
    vehicle->stopAirControl(true);
  }
  if (!vehicle->airborne().airControl) return;
  airTime_ += dt;
  // Written so that a time of 0 or a bad one gives full strength at once.
  float ramp = airTime_ < data_.airControlAccelTime ? airTime_ / data_.airControlAccelTime : 1.0f;
  // Half a sine wave, gentle at both ends: a ramp of 0 gives 0, 0.25 gives about 0.15, 0.5 gives
  // 0.5 and 1 gives 1. The dead zone below is tested before this factor, so a weak start is not
  // cut off.
  float k = 0.5f * (1.0f + std::sin((ramp - 0.5f) * kPi));
  if (std::fabs(pitch) > kAirDeadZone) vehicle->airPitch(k * pitch);
  if (std::fabs(yaw) > kAirDeadZone) vehicle->airYaw(k * yaw);
  if (std::fabs(roll) > kAirDeadZone) vehicle->airRoll(k * roll);
}

// Only arms the spin-out; update carries it out. A second call before it has happened starts the
// wait and the delay again.
void VehicleInputController::onVehicleEvent(float delay) {
  if (!vehicle || vehicle->isResting()) return;
  spinPending_ = true;
  spinActive_ = false;
  spinTimer_ = delay;
}

void VehicleInputController::update(float dt) {
  if (!spinPending_ || !vehicle) return;
  if (!spinActive_) {
    // The delay starts to run in the frame after the car is found on or near the ground. The flag
    // then stays set, so a later hop does not stop the countdown.
    spinActive_ = vehicle->anyWheelOnGround() || vehicle->airborne().probe.nearGround();
    return;
  }
  spinTimer_ -= dt;
  if (spinTimer_ > 0.0f) return;
  pp::VehicleDriverInputStatus& status = vehicle->kit().driverStatus;
  // Full lock to a random side with the handbrake on makes the spin. The pedal position is left as
  // it was.
  status.positionX = math::rand15() % 2 == 0 ? 1.0f : -1.0f;
  status.reverseButtonPressed = false;
  status.handbrakeButtonPressed = true;
  spinActive_ = spinPending_ = false;
}

// Finds the name by an exact, case-sensitive match and writes the number into the controller's own
// copy of the data. An unknown or null name returns false and changes nothing.
bool VehicleInputController::setParameter(int, const char* name, int, const char* value) {
  if (!name) return false;
  // What a new value needs beyond being stored: kStore nothing, as the copy is read at each use;
  // kKit a copy into the kit's driver input; kRebind a rebuild of the bindings.
  enum Effect { kStore, kKit, kRebind };
  struct Named {
    const char* name;
    float VehicleInputControllerData::*field;
    Effect effect;
  };
  using D = VehicleInputControllerData;
  static constexpr Named kNames[] = {
      {"slopeChangePointX", &D::slopeChangePointX, kKit},   {"initialSlope", &D::initialSlope, kKit},
      {"forwYSpeed", &D::forwYSpeed, kStore},               {"forwXSpeed", &D::forwXSpeed, kStore},
      {"backYSpeed", &D::backYSpeed, kStore},               {"backXSpeed", &D::backXSpeed, kStore},
      {"airControlAccelTime", &D::airControlAccelTime, kStore}, {"sensorPitchDeadZone", &D::sensorPitchDeadZone, kRebind},
      {"sensorRollDeadZone", &D::sensorRollDeadZone, kRebind},  {"sensorYawDeadZone", &D::sensorYawDeadZone, kRebind},
      {"sensorPitchMaxAngle", &D::sensorPitchMaxAngle, kRebind}, {"sensorRollMaxAngle", &D::sensorRollMaxAngle, kRebind},
      {"sensorYawMaxAngle", &D::sensorYawMaxAngle, kRebind},
  };
  for (const Named& n : kNames) {
    if (std::strcmp(n.name, name) != 0) continue;
    float v = paramtext::readFloat(value);
    data_.*n.field = v;
    // Both slope values go over together, whichever was named. Without a vehicle only the
    // controller's copy changes.
    if (n.effect == kKit && vehicle) {
      pp::VehicleDriverInput& input = vehicle->kit().driverInput;
      input.slopeChangePointX = data_.slopeChangePointX;
      input.initialSlope = data_.initialSlope;
    }
    if (n.effect == kRebind) resetBindings();
    return true;
  }
  return false;
}

namespace {

VehicleController* makeInputController(const TypifiedData& data, Vehicle* vehicle) {
  // The cast is unchecked. It relies on the holdsData test paired with this maker below having
  // accepted the record first.
  return new VehicleInputController(static_cast<const VehicleInputControllerData&>(data), vehicle);
}

const VehicleControllerKind kInputControllerKind = {&makeInputController,
                                                    &holdsControllerData<VehicleInputControllerData>};

}  // namespace

const VehicleControllerKind& inputControllerKind() { return kInputControllerKind; }

void activateControllerLayout(Vehicle* vehicle, int layout, int variant) {
  if (VehicleInputController* controller = inputControllerOf(vehicle)) controller->activateLayout(layout, variant);
}

void setVehicleInputDevice(Vehicle* vehicle, int device) {
  VehicleInputController* controller = inputControllerOf(vehicle);
  if (!controller) return;
  inp::DeviceList* devices = inp::InputSystem::getDeviceManager();
  // A negative index and a missing device list both end as a null device.
  controller->setDevice(device < 0 || !devices ? nullptr : devices->getDevice(device));
}

// A missing first player's car is harmless, since inputControllerOf turns a null vehicle away.
void setPlayerInputDevice(int device) { setVehicleInputDevice(VehicleImporter::getLocalPlayerVehicle(0), device); }

void enableControllerSensor(Vehicle*, bool) {}

}  // namespace game
