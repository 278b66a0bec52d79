#include "platform/physics/constraint.h"

#include "platform/physics/detail_bullet.h"

namespace platform::physics {

using detail::toBt;

namespace {

btVector3 inBody(const RigidBody* body, const Vector4& pivot) {
  return body ? toBt(pivot) - toBt(body->centreOfMass()) : toBt(pivot);
}

btRigidBody& nativeOf(RigidBody* body) { return body ? *body->nativeBody() : btTypedConstraint::getFixedBody(); }

}  // namespace

Constraint::Constraint(const ConstraintInfo& info) : info_(info), bodyA_(info.bodyA), bodyB_(info.bodyB) {
  btRigidBody& a = nativeOf(info.bodyA);
  btRigidBody& b = nativeOf(info.bodyB);
  btVector3 pivotA = inBody(info.bodyA, info.pivotA);
  btVector3 pivotB = inBody(info.bodyB, info.pivotB);
  if (info.type == kConstraintHinge) {
    btVector3 axisA = toBt(info.axisA).normalized();
    btVector3 axisB = toBt(info.axisB).normalized();
    native_ = new btHingeConstraint(a, b, pivotA, pivotB, axisA, axisB);
  } else {
    native_ = new btPoint2PointConstraint(a, b, pivotA, pivotB);
  }
  native_->setUserConstraintPtr(this);
}

Constraint::~Constraint() { delete native_; }

cstl::RefPtr<Constraint> Constraint::create(const ConstraintInfo& info) {
  if (!info.bodyA || info.bodyA == info.bodyB) return {};
  if (info.type != kConstraintBallAndSocket && info.type != kConstraintHinge) return {};
  if (info.type == kConstraintHinge && (toBt(info.axisA).fuzzyZero() || toBt(info.axisB).fuzzyZero())) return {};
  return physics::create<Constraint>(info);
}

cstl::RefPtr<Constraint> Constraint::cloneFor(RigidBody* bodyA, RigidBody* bodyB) const {
  ConstraintInfo info = info_;
  info.bodyA = bodyA;
  info.bodyB = bodyB;
  return create(info);
}

}  // namespace platform::physics
