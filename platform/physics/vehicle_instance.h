#pragma once

#include <cstdint>

#include "platform/physics/action.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/vehicle_components.h"
#include "platform/physics/vehicle_tyre_marks.h"
#include "platform/physics/vehicle_wheel_collide.h"

class btVector3;

namespace platform::physics {

class System;

// What one wheel did in the last step.
struct VehicleWheelState {
  // Null while the wheel touches nothing.
  CollisionObject* contactBody = nullptr;
  Vector4 contactPoint = {0, 0, 0, 0};
  Vector4 contactNormal = {0, 1, 0, 0};
  float frictionMultiplier = 1.0f;
  float suspensionLength = 0.0f;
  // Newtons along the contact normal.
  float suspensionForce = 0.0f;
  // rad/s about the axle, positive rolling forwards; the angle in [0, 2π).
  float spinVelocity = 0.0f;
  float spinAngle = 0.0f;
  float steeringAngle = 0.0f;
  // The power the sliding wheel spends per kg of its share of the chassis (W/kg).
  float skidEnergyDensity = 0.0f;
  float forwardSlipVelocity = 0.0f;
  float sideSlipVelocity = 0.0f;
  bool blocked = false;
  float blockTime = 0.0f;
};

// The vehicle kit's car: one action on the chassis body, run by the world
// in every step, with its components and the wheel collide. Fill the
// components, set the wheel collide, then init.
class VehicleInstance : public Action {
 public:
  // Null without a dynamic chassis.
  static cstl::RefPtr<VehicleInstance> create(RigidBody* chassis);
  ~VehicleInstance() override;

  VehicleData data;
  VehicleDriverInput driverInput;
  VehicleDriverInputStatus driverStatus;
  VehicleSteering steering;
  VehicleEngine engine;
  VehicleTransmission transmission;
  VehicleBrake brake;
  VehicleSuspension suspension;
  VehicleAerodynamics aerodynamics;
  VehicleVelocityDamper velocityDamper;
  VehicleTyreMarks tyreMarks;

  RigidBody* chassis() const { return chassis_.get(); }
  VehicleRaycastWheelCollide* wheelCollide() const { return wheelCollide_.get(); }
  void setWheelCollide(VehicleRaycastWheelCollide* collide);

  // Checks every component against the wheel count, sets the chassis's
  // inertia from the unit inertias, derives the caches and (re)builds the
  // wheel collide's phantom. False, reported, for components that do not
  // match; the car is not stepped until an init succeeds.
  bool init();
  bool isInitialized() const { return initialized_; }
  // Clears the flag that init sets; the car stands still until the next init.
  void resetInitialized() { initialized_ = false; }
  void applyAction(World& world, float dt) override;
  // After the chassis was placed anew: every wheel hangs at its rest length
  // with no contact, the tyre marks break.
  void teleported();

  // The wheel collide's phantom goes with the car into and out of a world.
  void addToWorld(World& world);
  void removeFromWorld(World& world);
  // What carries over between steps of the other car's wheels, for the
  // wheels both have: the contact point and normal and the spin velocity.
  void copyWheelStates(const VehicleInstance& from);
  // The same car on the other system's counterpart of the chassis and phantom.
  cstl::RefPtr<Action> cloneFor(const System& from, const System& to) const override;
  // A wheel standing on the object touches nothing until the next step casts it again.
  void objectRemoved(const CollisionObject& object) override;

  int wheelCount() const { return static_cast<int>(data.wheels.size()); }
  const VehicleWheelState& wheel(int i) const { return wheels_[static_cast<std::size_t>(i)]; }
  // The wheel's centre where its suspension holds it, and its rotation:
  // steering about the chassis's up, then spin about the axle.
  Transform wheelTransform(int i) const;
  Vector4 wheelHardPointWorld(int i) const;
  float speedKmh() const;
  float forwardSpeed() const;
  float rpm() const { return rpm_; }
  int currentGear() const { return gear_; }
  bool isReversing() const { return reversing_; }
  // The pedals after the response curve and auto-reverse, in [0, 1].
  float acceleratorPedal() const { return accelerator_; }
  float brakePedal() const { return brakePedal_; }
  float mainSteeringAngle() const { return steeringAngle_; }
  bool isWheelOnGround(int i) const { return wheel(i).contactBody != nullptr; }
  int wheelsOnGround() const;

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  explicit VehicleInstance(RigidBody* chassis);

  struct WheelImpulse;
  void readDriverInput();
  void updateDrivetrain(float dt);
  void dampAndPush(float dt);
  void solveWheels(float dt);
  btVector3 rightTurnAxis() const;
  void applyFriction(const btVector3& impulse, const btVector3& r, const btVector3& up, const btVector3& forward,
                     const btVector3& right);
  void pushGround(const VehicleWheelState& w, std::size_t wheel, const btVector3& impulse, const btVector3& point,
                  float dt);

  cstl::RefPtr<RigidBody> chassis_;
  cstl::RefPtr<VehicleRaycastWheelCollide> wheelCollide_;
  KitList<VehicleWheelState> wheels_;
  // Per-step scratch, sized by init.
  KitList<WheelRayHit> hits_;
  KitList<std::uint8_t> found_;
  KitList<float> driveTorque_;
  KitList<float> resistanceTorque_;
  bool initialized_ = false;
  float rpm_ = 0.0f;
  int gear_ = 0;
  float clutchTimer_ = 0.0f;
  bool reversing_ = false;
  float accelerator_ = 0.0f;
  float brakePedal_ = 0.0f;
  float steeringAngle_ = 0.0f;
  bool handbrake_ = false;
};

}  // namespace platform::physics
