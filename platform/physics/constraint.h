#pragma once

#include <cstdint>

#include "platform/physics/rigid_body.h"

class btTypedConstraint;

namespace platform::physics {

class World;

enum ConstraintType : std::uint8_t {
  kConstraintBallAndSocket = 1,
  kConstraintHinge = 2,
  // Six degrees of freedom: the position held at the pivots or free, the
  // rotation held at its rest or pulled back to it by springs.
  kConstraintSpring6Dof = 3,
};

// Pivots are in each body's own frame; without a second body the second
// pivot and axis are in world space. A hinge turns about its axes.
struct ConstraintInfo {
  std::uint8_t type = kConstraintBallAndSocket;
  RigidBody* bodyA = nullptr;
  RigidBody* bodyB = nullptr;
  Vector4 pivotA = {0, 0, 0, 0};
  Vector4 pivotB = {0, 0, 0, 0};
  Vector4 axisA = {1, 0, 0, 0};
  Vector4 axisB = {1, 0, 0, 0};
  Vector4 restRotation = {0, 0, 0, 1};
  bool freeLinear = false;
  float angularStiffness = 0.0f;
  float angularDamping = 0.0f;
};

// A ball-and-socket, hinge or six-degree joint between two bodies, or a body
// and the world. It holds its bodies; the frames are taken from their centres
// of mass as they are at creation and at each setPivots.
class Constraint : public Object {
 public:
  // Null without a first body, with the same body twice, an unknown type, a
  // zero hinge axis, a zero rest rotation or negative spring values.
  static cstl::RefPtr<Constraint> create(const ConstraintInfo& info);
  // The same joint between other bodies (a null second body: the world).
  cstl::RefPtr<Constraint> cloneFor(RigidBody* bodyA, RigidBody* bodyB) const;
  ~Constraint() override;

  // New pivots in each body's frame, taken against the centres of mass the
  // bodies have now (after a body was rescaled).
  void setPivots(const Vector4& pivotA, const Vector4& pivotB);
  // The six-degree kind's angular springs (stiffness 0: held rigidly); false
  // for other kinds or negative values.
  bool setAngularSprings(float stiffness, float damping);

  const ConstraintInfo& info() const { return info_; }
  RigidBody* bodyA() const { return bodyA_.get(); }
  RigidBody* bodyB() const { return bodyB_.get(); }
  World* world() const { return world_; }
  btTypedConstraint* native() const { return native_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  friend class World;
  explicit Constraint(const ConstraintInfo& info);

  ConstraintInfo info_;
  cstl::RefPtr<RigidBody> bodyA_;
  cstl::RefPtr<RigidBody> bodyB_;
  btTypedConstraint* native_ = nullptr;
  World* world_ = nullptr;
};

}  // namespace platform::physics
