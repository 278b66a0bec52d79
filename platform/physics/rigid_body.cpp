#include "platform/physics/rigid_body.h"

#include <LinearMath/btTransformUtil.h>

#include "platform/physics/detail_bullet.h"
#include "platform/physics/world.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

btVector3 localInertia(const RigidBodyInfo& info) {
  btVector3 inertia = toBt(info.inertia);
  if (inertia.isZero() && info.shape->isConvex()) info.shape->native()->calculateLocalInertia(info.mass, inertia);
  return inertia;
}

}  // namespace

RigidBody::RigidBody(const RigidBodyInfo& info)
    : CollisionObject(true, info.shape, info.filterWord),
      info_(info),
      motionType_(info.motionType),
      mass_(info.mass),
      previous_() {
  btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, info.shape->native(), btVector3(0, 0, 0));
  ci.m_startWorldTransform = toBt(info.transform);
  ci.m_friction = info.friction;
  ci.m_restitution = info.restitution;
  ci.m_linearDamping = info.linearDamping;
  ci.m_angularDamping = info.angularDamping;
  auto* body = new btRigidBody(ci);
  body->setUserPointer(static_cast<CollisionObject*>(this));
  native_ = body;
  detail::store(previous_, ci.m_startWorldTransform);
  setOwner(info.owner);
  applyMotionType();
  setLinearVelocity(info.linearVelocity);
  setAngularVelocity(info.angularVelocity);
}

RigidBody::~RigidBody() = default;

cstl::RefPtr<RigidBody> RigidBody::create(const RigidBodyInfo& info) {
  if (!info.shape || info.motionType == kMotionInvalid || info.motionType > kMotionCharacter) return {};
  if (info.motionType != kMotionFixed && info.motionType != kMotionKeyframed && !(info.mass > 0)) return {};
  return physics::create<RigidBody>(info);
}

cstl::RefPtr<RigidBody> RigidBody::clone() const {
  RigidBodyInfo info = info_;
  info.transform = transform();
  info.motionType = motionType_;
  info.filterWord = filterWord();
  info.owner = owner();
  info.linearVelocity = linearVelocity();
  info.angularVelocity = angularVelocity();
  return physics::create<RigidBody>(info);
}

btRigidBody* RigidBody::nativeBody() const { return static_cast<btRigidBody*>(native_); }

void RigidBody::applyMotionType() {
  btRigidBody* body = nativeBody();
  int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (motionType_ == kMotionFixed || motionType_ == kMotionKeyframed) {
    body->setMassProps(0, btVector3(0, 0, 0));
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    keyLinear_ = keyAngular_ = {0, 0, 0, 0};
    if (motionType_ == kMotionFixed) {
      body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
      body->forceActivationState(ISLAND_SLEEPING);
    } else {
      body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->forceActivationState(DISABLE_DEACTIVATION);
    }
  } else {
    body->setCollisionFlags(flags);
    body->setMassProps(mass_, localInertia(info_));
    body->forceActivationState(ACTIVE_TAG);
  }
  body->updateInertiaTensor();
}

void RigidBody::setMotionType(std::uint8_t type) {
  if (type == kMotionInvalid || type > kMotionCharacter || type == motionType_) return;
  bool needsMass = type != kMotionFixed && type != kMotionKeyframed;
  if (needsMass && !(mass_ > 0)) return;
  World* in = world();
  cstl::RefPtr<RigidBody> keep(this);
  if (in) in->removeRigidBody(this);
  motionType_ = type;
  applyMotionType();
  if (in) in->addRigidBody(this);
}

void RigidBody::setTransform(const Transform& transform) {
  btTransform t = toBt(transform);
  btRigidBody* body = nativeBody();
  body->setWorldTransform(t);
  body->setInterpolationWorldTransform(t);
  detail::store(previous_, t);
  if (World* in = world()) in->refreshAabb(*this);
}

Vector4 RigidBody::linearVelocity() const {
  return isKeyframed() ? keyLinear_ : fromBt(nativeBody()->getLinearVelocity());
}
Vector4 RigidBody::angularVelocity() const {
  return isKeyframed() ? keyAngular_ : fromBt(nativeBody()->getAngularVelocity());
}

void RigidBody::setLinearVelocity(const Vector4& v) {
  if (isFixed()) return;
  if (isKeyframed()) keyLinear_ = {v.x, v.y, v.z, 0};
  nativeBody()->setLinearVelocity(toBt(v));
  if (!isKeyframed()) activate();
}

void RigidBody::setAngularVelocity(const Vector4& v) {
  if (isFixed()) return;
  if (isKeyframed()) keyAngular_ = {v.x, v.y, v.z, 0};
  nativeBody()->setAngularVelocity(toBt(v));
  if (!isKeyframed()) activate();
}

void RigidBody::applyLinearImpulse(const Vector4& impulse) {
  if (isFixed() || isKeyframed()) return;
  nativeBody()->applyCentralImpulse(toBt(impulse));
  activate();
}

void RigidBody::applyHardKeyFrame(const Transform& target, float invDeltaTime) {
  if (!(invDeltaTime > 0)) return;
  btVector3 linear, angular;
  btTransformUtil::calculateVelocity(nativeBody()->getWorldTransform(), toBt(target), 1.0f / invDeltaTime, linear,
                                     angular);
  setLinearVelocity(fromBt(linear));
  setAngularVelocity(fromBt(angular));
}

bool RigidBody::isActive() const { return nativeBody()->isActive(); }
void RigidBody::activate() {
  if (isMoving()) nativeBody()->activate(true);
}

}  // namespace platform::physics
