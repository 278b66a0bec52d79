#pragma once

namespace game {

class Vehicle;

// The bodies a car brings into the world: its kit system and its antenna.
struct VehicleWheelSet {
  // A hidden car back in the world: the system and the antenna added, the
  // hide delay cleared, the chassis woken. Nothing for a car in the world.
  static void addToWorld(Vehicle* vehicle);
};

}  // namespace game
