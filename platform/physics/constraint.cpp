/*
 * Builds one of three library joints from a ConstraintInfo and keeps that info up to date, so the
 * joint can be cloned or adjusted later. create checks the input before the constructor runs, and
 * the constructor relies on those checks. Pivots arrive in each body's own frame and are shifted
 * to its centre of mass, where the library's frame sits. setPivots and setAngularSprings change
 * the stored info together with the live joint.
 */
#include "platform/physics/constraint.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "platform/physics/detail_bullet.h"

namespace platform::physics {

using detail::toBt;

namespace {

// With the centre of mass at (0, 0.5, 0), a pivot at (0, 2, 0) becomes (0, 1.5, 0). Without a body
// the pivot is in world space and passes unchanged.
btVector3 inBody(const RigidBody* body, const Vector4& pivot) {
  return body ? toBt(pivot) - toBt(body->centreOfMass()) : toBt(pivot);
}

// The library's shared fixed body stands in for the world.
btRigidBody& nativeOf(RigidBody* body) { return body ? *body->nativeBody() : btTypedConstraint::getFixedBody(); }

btQuaternion restOf(const ConstraintInfo& info) {
  const Vector4& q = info.restRotation;
  return btQuaternion(q.x, q.y, q.z, q.w).normalized();
}

// The second frame carries no turn, so the joint's zero is the rest rotation.
void framesOf(const ConstraintInfo& info, btTransform* frameA, btTransform* frameB) {
  *frameA = btTransform(restOf(info), inBody(info.bodyA, info.pivotA));
  *frameB = btTransform(btQuaternion::getIdentity(), inBody(info.bodyB, info.pivotB));
}

// Lower above upper leaves an axis free; both 0 hold it.
void setSprings(btGeneric6DofSpring2Constraint& joint, float stiffness, float damping) {
  bool springs = stiffness > 0;
  btVector3 lower = springs ? btVector3(1, 1, 1) : btVector3(0, 0, 0);
  btVector3 upper = springs ? btVector3(-1, -1, -1) : btVector3(0, 0, 0);
  joint.setAngularLowerLimit(lower);
  joint.setAngularUpperLimit(upper);
  // Axes 3 to 5 are the joint's rotations; 0 to 2 are its translations.
  for (int axis = 3; axis < 6; ++axis) {
    joint.enableSpring(axis, springs);
    // The last argument lets the library limit a value that is too stiff for its time step.
    joint.setStiffness(axis, stiffness, true);
    joint.setDamping(axis, damping, true);
    joint.setEquilibriumPoint(axis, 0);
  }
}

btTypedConstraint* spring6Dof(btRigidBody& a, btRigidBody& b, const ConstraintInfo& info) {
  btTransform frameA, frameB;
  framesOf(info, &frameA, &frameB);
  auto* joint = new btGeneric6DofSpring2Constraint(a, b, frameA, frameB);
  // Free axes get lower 1 and upper -1, the same crossed limits as the springs use; otherwise both
  // are 0 and the pivots are held together.
  btVector3 linear = info.freeLinear ? btVector3(1, 1, 1) : btVector3(0, 0, 0);
  joint->setLinearLowerLimit(linear);
  joint->setLinearUpperLimit(info.freeLinear ? -linear : linear);
  setSprings(*joint, info.angularStiffness, info.angularDamping);
  return joint;
}

}  // namespace

// info_ keeps the bodies as plain pointers; bodyA_ and bodyB_ are what keeps them alive.
Constraint::Constraint(const ConstraintInfo& info) : info_(info), bodyA_(info.bodyA), bodyB_(info.bodyB) {
  btRigidBody& a = nativeOf(info.bodyA);
  btRigidBody& b = nativeOf(info.bodyB);
  btVector3 pivotA = inBody(info.bodyA, info.pivotA);
  btVector3 pivotB = inBody(info.bodyB, info.pivotB);
  if (info.type == kConstraintHinge) {
    btVector3 axisA = toBt(info.axisA).normalized();
    btVector3 axisB = toBt(info.axisB).normalized();
    native_ = new btHingeConstraint(a, b, pivotA, pivotB, axisA, axisB);
  } else if (info.type == kConstraintSpring6Dof) {
    native_ = spring6Dof(a, b, info);
  } else {
    // create lets no other type through, so this branch is the ball and socket.
    native_ = new btPoint2PointConstraint(a, b, pivotA, pivotB);
  }
  native_->setUserConstraintPtr(this);
}

// The library's joint refers to both bodies, so it goes first; the references to them are released
// after this.
Constraint::~Constraint() { delete native_; }

cstl::RefPtr<Constraint> Constraint::create(const ConstraintInfo& info) {
  if (!info.bodyA || info.bodyA == info.bodyB) return {};
  switch (info.type) {
    case kConstraintBallAndSocket:
      break;
    case kConstraintHinge:
      // A zero axis has no direction and could not be normalized in the constructor.
      if (toBt(info.axisA).fuzzyZero() || toBt(info.axisB).fuzzyZero()) return {};
      break;
    case kConstraintSpring6Dof: {
      const Vector4& q = info.restRotation;
      if (btQuaternion(q.x, q.y, q.z, q.w).length2() < SIMD_EPSILON) return {};
      // Written as negations so that NaN is refused along with negative values.
      if (!(info.angularStiffness >= 0) || !(info.angularDamping >= 0)) return {};
      break;
    }
    default:
      return {};
  }
  return physics::create<Constraint>(info);
}

// Copies the current pivots and springs, not those of creation. The new bodies pass through
// create's checks, so a null first body or the same body twice gives null.
cstl::RefPtr<Constraint> Constraint::cloneFor(RigidBody* bodyA, RigidBody* bodyB) const {
  ConstraintInfo info = info_;
  info.bodyA = bodyA;
  info.bodyB = bodyB;
  return create(info);
}

void Constraint::setPivots(const Vector4& pivotA, const Vector4& pivotB) {
  info_.pivotA = pivotA;
  info_.pivotB = pivotB;
  btVector3 a = inBody(bodyA_.get(), pivotA), b = inBody(bodyB_.get(), pivotB);
  if (info_.type == kConstraintHinge) {
    auto* hinge = static_cast<btHingeConstraint*>(native_);
    // Only the origins move; the frames keep their rotation and with it the hinge axis.
    btTransform frameA = hinge->getAFrame(), frameB = hinge->getBFrame();
    frameA.setOrigin(a);
    frameB.setOrigin(b);
    hinge->setFrames(frameA, frameB);
  } else if (info_.type == kConstraintSpring6Dof) {
    btTransform frameA, frameB;
    // Reads the pivots from info_, which is why they are stored first.
    framesOf(info_, &frameA, &frameB);
    static_cast<btGeneric6DofSpring2Constraint*>(native_)->setFrames(frameA, frameB);
  } else {
    auto* ball = static_cast<btPoint2PointConstraint*>(native_);
    ball->setPivotA(a);
    ball->setPivotB(b);
  }
}

bool Constraint::setAngularSprings(float stiffness, float damping) {
  // Nothing is changed when the call is refused.
  if (info_.type != kConstraintSpring6Dof || !(stiffness >= 0) || !(damping >= 0)) return false;
  info_.angularStiffness = stiffness;
  info_.angularDamping = damping;
  setSprings(*static_cast<btGeneric6DofSpring2Constraint*>(native_), stiffness, damping);
  return true;
}

}  // namespace platform::physics
