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

// One contact point as it appears or ends, with the two objects in the
// library's order: the point on the second object, the normal pointing from
// the second towards the first, the distance (negative inside), the speed at
// which the two parted along the normal when the point appeared (negative
// while they close in), and at its end the impulse the solver applied there
// in the point's last step.
struct ContactPointEvent {
  RigidBody* bodies[2];
  CollisionObject* objects[2];
  Vector4 point;
  Vector4 normal;
  float distance;
  float separatingSpeed;
  float impulse;
};

// Told after each step of the world, on the stepping thread but outside the
// library's step: once for every pair of the body that has points, and once
// for each of its points that appeared or ended in the step.
class CollisionListener {
 public:
  virtual void contactProcessCallback(const ContactEvent& event) = 0;
  virtual void contactPointAddedCallback(const ContactPointEvent&) {}
  virtual void contactPointRemovedCallback(const ContactPointEvent&) {}

 protected:
  ~CollisionListener() = default;
};

// The bounce and grip of a contact point, settled inside the step that makes
// the point (the solver uses them in that step), with the point as the
// listener's event gives it. Restitution reaches the library in 128ths.
struct ContactMaterial {
  RigidBody* bodies[2];
  CollisionObject* objects[2];
  Vector4 point;
  Vector4 normal;
  float distance;
  float friction;
  float restitution;

  // 128 stands for 1.
  void setRestitution128(int value) { restitution = static_cast<float>(value) / 128.0f; }
  // The byte the value is kept in: round(r × 128), within 0 and 255.
  static int restitution128(float r) {
    float v = r * 128.0f + 0.5f;
    return v <= 0 ? 0 : v >= 255.0f ? 255 : static_cast<int>(v);
  }
};

// Sets the material of the points of one body, inside the world's step: it
// may read the two bodies and the point and nothing else of the world.
class ContactMaterialListener {
 public:
  virtual void contactMaterialCallback(ContactMaterial& material) = 0;

 protected:
  ~ContactMaterialListener() = default;
};

}  // namespace platform::physics
