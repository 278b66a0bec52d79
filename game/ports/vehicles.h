#pragma once

#include <cstdint>

#include "math/types/matrix44.h"

namespace platform::physics {
class RigidBody;
}

namespace game {

class Vehicle;
struct VehicleEntry;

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

 protected:
  ~Vehicles() = default;
};

void installVehicles(Vehicles* vehicles);
Vehicles* vehicles();

}  // namespace ports
}  // namespace game
