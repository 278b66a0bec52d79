#pragma once

#include "platform/physics/object.h"

namespace platform::physics {

class CollisionObject;
class RigidBody;
struct ContactPoint;

// Told what happens to a rigid body: it joined a world, left one, got a new
// shape, or is being destroyed. A body's own re-insertion while its mass or
// motion type changes is not reported.
class EntityListener {
 public:
  virtual void entityAddedCallback(RigidBody& body) = 0;
  virtual void entityRemovedCallback(RigidBody& body) = 0;
  virtual void entityShapeSetCallback(RigidBody& body) = 0;
  virtual void entityDeletedCallback(RigidBody& body) = 0;

 protected:
  ~EntityListener() = default;
};

// One touching pair of the last step as the library holds it: the two
// objects in the library's order (a body is null when that side is not a
// rigid body) and the points, seen from the first object.
struct ContactEvent {
  RigidBody* bodies[2];
  CollisionObject* objects[2];
  const ContactPoint* points;
  int count;
};

// Told after each step of the world, on the stepping thread but outside the
// library's step, once for every pair of the body that has points.
class CollisionListener {
 public:
  virtual void contactProcessCallback(const ContactEvent& event) = 0;

 protected:
  ~CollisionListener() = default;
};

}  // namespace platform::physics
