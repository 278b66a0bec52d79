#pragma once

#include <cstdint>

#include "input/vdm/joystick_vibra_system.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/records/vehicle_records.h"

namespace inp {
class Device;
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace game {

// The local player's driver (kind 0): keyboard and game controller, bound by
// one of four layouts, read in every fixed physics step into the kit's
// driver input; throttle and steering, automatic reverse, boost, jump,
// respawn, turning the car in the air, pedal sounds and the spin-out at the
// finish. The local network player's controller derives from it.
class VehicleInputController : public VehicleController {
 public:
  static constexpr int kSlots = 30;
  static constexpr std::int32_t kEventCapacity = 200;
  static constexpr int kLayouts = 4;
  // A resting car holds the brake this long (s) before it reverses.
  static constexpr float kReverseDelay = 0.1f;

  // What each action slot means; 16 to 20 are never bound, 23 and 24 are
  // built and not read.
  enum Slot : int {
    kAccelerate = 0,
    kBrake = 1,
    kSteerLeft = 2,
    kSteerRight = 3,
    kHandbrake = 4,
    kJump = 5,
    kRespawn = 6,
    kBoost = 7,
    kPitchForward = 8,
    kPitchBackward = 9,
    kRollLeft = 10,
    kRollRight = 11,
    kYawLeft = 12,
    kYawRight = 13,
    kAnyAirKey = 14,
    kAirKeysReleased = 15,
    kBoostStart = 21,
    kBoostEnd = 22,
    kSteerOnBothPedals = 23,
    kSteerOnBothPedalsEnd = 24,
    kPedalDown = 25,
    kPedalUp = 26,
    kThrottlePressed = 27,
    kAnalogLeft = 28,
    kAnalogRight = 29,
  };

  // The data is copied: run-time tuning changes the controller's copy.
  VehicleInputController(const VehicleInputControllerData& data, Vehicle* vehicle);
  ~VehicleInputController() override;

  void resetInput() override;
  // Runs the pending finish spin-out.
  void update(float dt) override;
  void updateTransform(float) override {}
  void updateInput(float dt) override;
  void afterPhysicsStep(float) override {}
  bool setParameter(int group, const char* name, int index, const char* value) override;
  int getKind() const override { return 0; }
  // Spins the car out after the delay once it is on the ground; a resting car does not.
  void onVehicleEvent(float delay) override;
  vdm::JoystickVibraSystem* getVibration() override { return &vibration_; }

  // The bindings are built anew from the layout at the next input step.
  void resetBindings() { rebuildPending_ = true; }
  bool bindingsPending() const { return rebuildPending_; }
  // A pair other than the current one is stored and rebuilds the bindings.
  void activateLayout(int layout, int variant);
  // Another device is stored, rebuilds the bindings, reaches the camera and,
  // unless null, the vibration player.
  void setDevice(inp::Device* device);
  inp::Device* device() const { return device_; }
  int layout() const { return layout_; }
  int variant() const { return variant_; }

  // Null while unbound.
  const inp::EVENT* slot(int i) const { return i >= 0 && i < kSlots ? slots_[i] : nullptr; }
  const VehicleInputControllerData& data() const { return data_; }
  float airTime() const { return airTime_; }
  bool spinPending() const { return spinPending_; }
  bool spinActive() const { return spinActive_; }

 private:
  class Binder;

  void rebuild();
  void bindLayout(Binder& b);
  void bindDerived(Binder& b);
  void fill(int i, inp::EVENT* event);
  bool active(int i) const;
  float value(int i) const;
  void airRotation(float dt);

  VehicleInputControllerData data_;
  inp::EVENT_GROUP* group_ = nullptr;
  inp::EVENT* slots_[kSlots] = {};
  inp::Device* device_ = nullptr;
  int layout_ = 0;
  int variant_ = 0;
  bool rebuildPending_ = true;
  float airTime_ = 0.0f;
  float reverseDelay_ = kReverseDelay;
  bool spinPending_ = false;
  bool spinActive_ = false;
  float spinTimer_ = 0.0f;
  vdm::JoystickVibraSystem vibration_;
};

// How the factory builds kind 0.
const VehicleControllerKind& inputControllerKind();

// The script operations over the controller of a car driven by kind 0 or 2;
// any other car is left alone. A negative device index selects no device.
void activateControllerLayout(Vehicle* vehicle, int layout, int variant);
void setVehicleInputDevice(Vehicle* vehicle, int device);
// On the first local player's car.
void setPlayerInputDevice(int device);
// This platform has no tilt sensor: accepted, and nothing changes.
void enableControllerSensor(Vehicle* vehicle, bool on);

}  // namespace game
