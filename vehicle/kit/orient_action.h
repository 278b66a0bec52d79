#pragma once

#include "platform/physics/action.h"
#include "platform/physics/rigid_body.h"

namespace game {

// Turns one body towards a target orientation with a spring and a damper,
// as angular impulses in every step: strength × mass × angle about the axis
// of the remaining turn, less damping × mass × the angular velocity; within
// kIdleAngle of the target it does nothing. Impulses scale by the mass, not
// by the inertia.
class OrientAction : public platform::physics::Action {
 public:
  static constexpr float kIdleAngle = 0.05f;

  // Null without a body. The target starts as the identity.
  static cstl::RefPtr<OrientAction> create(platform::physics::RigidBody* body, float strength, float damping);

  platform::physics::RigidBody* body() const { return body_.get(); }
  // A unit quaternion (x, y, z, w).
  platform::physics::Vector4 target = {0, 0, 0, 1};
  float strength;
  float damping;

  // The angle of the turn that remains, in [0, π].
  float angleToTarget() const;
  void applyAction(platform::physics::World& world, float dt) override;
  // An action on the copy's counterpart of the body, same strength and
  // damping, identity target.
  cstl::RefPtr<platform::physics::Action> cloneFor(const platform::physics::System& from,
                                                   const platform::physics::System& to) const override;

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> platform::physics::create(Args&&...);
  OrientAction(platform::physics::RigidBody* body, float strength, float damping);

  cstl::RefPtr<platform::physics::RigidBody> body_;
};

}  // namespace game
