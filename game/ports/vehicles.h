#pragma once

namespace platform::physics {
class RigidBody;
}

namespace game {

class Vehicle;
struct VehicleEntry;

namespace ports {

// What the game world asks of the vehicles, which are built above it. The
// vehicles install it at start-up; without it there are no vehicles.
class Vehicles {
 public:
  // The vehicle entry whose list of objects holds the object (a body's owner), or null.
  virtual VehicleEntry* findVehicleEntryByObject(const void* object) = 0;
  // The vehicle whose chassis the body is, or null.
  virtual Vehicle* findVehicleByChassis(const platform::physics::RigidBody* body) = 0;
  // Asks the vehicle to be placed back on the track.
  virtual void setShownFlag(Vehicle* vehicle) = 0;

 protected:
  ~Vehicles() = default;
};

void installVehicles(Vehicles* vehicles);
Vehicles* vehicles();

}  // namespace ports
}  // namespace game
