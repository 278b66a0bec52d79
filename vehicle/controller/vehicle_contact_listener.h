#pragma once

namespace platform::physics {
class RigidBody;
}

namespace game {

// What a computer driver or a remote player's replica hears of its car's
// contacts and landings; its controller implements it beside its base.
class VehicleContactListener {
 public:
  // A contact with the partner ended; the impulse there divided by the chassis mass.
  virtual void onContactRemoved(const platform::physics::RigidBody* partner, float impulsePerMass) = 0;
  // The car came down after airTime seconds in the air.
  virtual void onLanded(float /*airTime*/) {}

 protected:
  ~VehicleContactListener() = default;
};

}  // namespace game
