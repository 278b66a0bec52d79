#pragma once

#include <cstdint>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace gfx {
struct Camera;
struct SceneInstance;
struct SceneNode;
}  // namespace gfx
namespace platform::physics {
class RigidBody;
class System;
}  // namespace platform::physics

namespace game {

class Vehicle;
struct VehicleEntry;
struct EnvironmentBuckets;

namespace ports {

// Kinds of a vehicle's current controller.
enum ControllerKind : int { kInputController = 0, kAiController = 1, kNetPlayerController = 2, kNetGhostController = 3 };
// A vehicle's damage level once it is wrecked.
inline constexpr int kWrecked = 3;

// What the game world asks of the vehicles, which are built above it. The
// vehicles install it at start-up; without it there are no vehicles. The
// race's questions answer as for a world without cars until overridden.
class Vehicles {
 public:
  // The vehicle entry whose list of objects holds the object (a body's owner), or null.
  virtual VehicleEntry* findVehicleEntryByObject(const void* object) = 0;
  // The vehicle whose chassis the body is, or null.
  virtual Vehicle* findVehicleByChassis(const platform::physics::RigidBody* body) = 0;
  // Asks the vehicle to be placed back on the track.
  virtual void setShownFlag(Vehicle* vehicle) = 0;

  // The vehicle importer's table, in its order.
  virtual int vehicleCount() { return 0; }
  virtual Vehicle* vehicleAt(int) { return nullptr; }
  // The reference frame a path is followed by; its translation is the position.
  virtual math::Matrix44 vehicleFrame(Vehicle*) { return math::Matrix44{}; }
  // kWrecked once the life is gone.
  virtual int damageLevel(Vehicle*) { return 0; }
  // Held in place (at the start, in a cut scene): left out of the race's pass.
  virtual bool isHeld(Vehicle*) { return false; }
  // In the world.
  virtual bool isActive(Vehicle*) { return false; }
  virtual bool isLocalPlayer(Vehicle*) { return false; }
  // A ControllerKind.
  virtual int controllerKind(Vehicle*) { return kInputController; }
  // The network player id of a network controller (kinds 2 and 3).
  virtual std::uint32_t controllerPlayerId(Vehicle*) { return 0xFFFFFFFFu; }
  virtual const char* playerName(Vehicle*) { return ""; }
  // The virus run's bomb.
  virtual bool holdsBomb(Vehicle*) { return false; }
  virtual void acquireBomb(Vehicle*) {}
  virtual void releaseBomb(Vehicle*) {}
  virtual void explode(Vehicle*) {}

  // What the level's race frame does with every car.
  virtual void updateVibration(Vehicle*, float /*step*/) {}
  virtual void updateController(Vehicle*, float /*step*/) {}
  virtual void update(Vehicle*, float /*step*/) {}
  // The sub-step operations before every fixed physics step.
  virtual void setControllerValue(Vehicle*, float /*dt*/) {}
  virtual void setThrottle(Vehicle*, float /*dt*/) {}
  virtual bool hasCamera(Vehicle*) { return false; }
  virtual void updateCamera(Vehicle*, float /*dt*/) {}
  virtual void restartCamera(Vehicle*) {}
  virtual void startCamera(Vehicle*) {}
  virtual void fillCamera(Vehicle*, gfx::Camera&) {}
  // Boost stopped, its controller told that input is suspended.
  virtual void onPause(Vehicle*) {}
  virtual math::Vector4 position(Vehicle*) { return math::Vector4{0, 0, 0, 0}; }
  virtual gfx::SceneNode* sceneNode(Vehicle*) { return nullptr; }
  // What the car draws; its trail copies it.
  virtual const gfx::SceneInstance* renderInstance(Vehicle*) { return nullptr; }
  virtual float boostValue(Vehicle*) { return 0; }
  virtual void setBoostLevel(Vehicle*, float) {}
  virtual void setBoostTime(Vehicle*, float) {}
  // Back to its stored pose with the driver input cleared.
  virtual void resetPhysicsState(Vehicle*) {}
  virtual void hide(Vehicle*, float) {}
  virtual void addToWorld(Vehicle*) {}
  // An AI driver's controller reset, its path profile restarted.
  virtual void restartAiProfile(Vehicle*) {}
  // Degrees; the larger of the two axes' turning since the tracker restarted.
  virtual float maxRotationAngleDeg(Vehicle*) { return 0; }
  // True when h is below the last ground-probe distance.
  virtual bool isHigherAboveGroundThan(Vehicle*, float) { return false; }
  // The path profile writer follows the car (null: none).
  virtual void attachPathProfileWriter(Vehicle*) {}
  virtual void prepareForVirusRun(Vehicle*) {}
  virtual void notifyStats(Vehicle*) {}
  virtual void renderPlayerName(Vehicle*, const gfx::Camera&) {}
  // Every car's part of a view into the level's buckets.
  virtual void renderVehicles(const gfx::Camera&, const void* /*visibleSet*/, const EnvironmentBuckets&) {}

  // What the people and animals ask of a car. A ghost is never their target.
  virtual bool isGhost(Vehicle*) { return false; }
  // Set while a person or an animal holds the car.
  virtual bool heldByNpc(Vehicle*) { return false; }
  virtual void setHeldByNpc(Vehicle*, bool) {}
  // The chassis body (null: none), and the system of all the car's bodies.
  virtual platform::physics::RigidBody* chassis(Vehicle*) { return nullptr; }
  virtual platform::physics::System* physicsSystem(Vehicle*) { return nullptr; }
  virtual bool aiControlled(Vehicle* vehicle) { return controllerKind(vehicle) == kAiController; }
  // Plays the action on its controller's vibration player; nothing without one.
  virtual void playVibration(Vehicle*, int /*action*/) {}
  // An AI driver's controller leaves its path profile for another.
  virtual void requestProfileSwitch(Vehicle*) {}
  // The world transforms of the car mesh's nodes named "grab", at most
  // capacity of them in node order; their number.
  virtual int grabNodes(Vehicle*, math::Matrix44* /*out*/, int /*capacity*/) { return 0; }
  virtual void setTransform(Vehicle*, const math::Matrix44&, bool /*placeWheels*/, bool /*second*/,
                            bool /*resetController*/) {}
  virtual void playSound(Vehicle*, const char* /*event*/) {}

 protected:
  ~Vehicles() = default;
};

void installVehicles(Vehicles* vehicles);
Vehicles* vehicles();
// The n-th locally driven vehicle in table order, null without one.
Vehicle* localPlayerVehicle(int n);

}  // namespace ports
}  // namespace game
