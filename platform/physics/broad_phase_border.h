#pragma once

#include <cstdint>

#include "platform/physics/object.h"

namespace platform::physics {

class CollisionObject;
class World;

// What happens to an object whose bounds leave the broad phase.
enum BorderBehaviour : std::uint8_t {
  kBorderAssert = 0,        // reported as an error
  kBorderFixEntity = 1,     // a rigid body becomes fixed
  kBorderRemoveEntity = 2,  // the object leaves the world
  kBorderDoNothing = 3,
};

// Told once for every object whose bounds cross out of the world's broad
// phase after a step (again only after it came back inside). Install it with
// World::setBroadPhaseBorder; derived classes are made through create<T>.
class BroadPhaseBorder : public Object {
 public:
  BroadPhaseBorder(World& world, BorderBehaviour behaviour);

  virtual void maxPositionExceededCallback(CollisionObject& object);

  World& world() const { return world_; }
  BorderBehaviour behaviour() const { return behaviour_; }

 protected:
  // The handling of the behaviour given at construction.
  void defaultHandling(CollisionObject& object);

 private:
  World& world_;
  BorderBehaviour behaviour_;
};

}  // namespace platform::physics
