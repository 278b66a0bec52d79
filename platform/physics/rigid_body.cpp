/*
 * Wraps one Bullet body and keeps it in step with the mass, centre, motion type and listeners held
 * here. Callers speak in the body's own frame while Bullet's sits at the centre of mass, so
 * placements are converted on the way in and out. Changes of shape, motion type or full mass
 * properties run inside outOfWorldWhile, and applyMotionType turns the motion type into Bullet's
 * mass, flags and sleep state. Keyframed velocities are also stored here, and impulses act on
 * dynamic bodies only.
 */
#include "platform/physics/rigid_body.h"

#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cstring>

#include "platform/physics/detail_bullet.h"
#include "platform/physics/world.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

bool isZero(const Vector4& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

}  // namespace

// The order matters: native_ must be set before buildNativeShape and applyMotionType use it, and
// the velocities come last because applyMotionType zeroes those of a keyframed body.
RigidBody::RigidBody(const RigidBodyInfo& info)
    : CollisionObject(true, info.shape, info.filterWord),
      info_(info),
      motionType_(info.motionType),
      mass_(info.mass),
      previous_() {
  // name_ starts zeroed and at most 31 bytes are copied, so the last byte stays a terminator. The
  // caller's pointer is then dropped from info_, since its text need not outlive this call.
  if (info.name) std::strncpy(name_, info.name, sizeof name_ - 1);
  info_.name = nullptr;
  centre_ = {info.centreOfMass.x, info.centreOfMass.y, info.centreOfMass.z, 0};
  inertia_ = isZero(info.inertia) ? info.shape->localInertia(info.mass) : info.inertia;
  btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, info.shape->native(), btVector3(0, 0, 0));
  ci.m_startWorldTransform = detail::nativeFrom(toBt(info.transform), centre_);
  ci.m_friction = info.friction;
  ci.m_restitution = info.restitution;
  ci.m_linearDamping = info.linearDamping;
  ci.m_angularDamping = info.angularDamping;
  auto* body = new btRigidBody(ci);
  if (info.weightless) {
    // The flag stops Bullet's world from giving the body its own gravity when it is added.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
  }
  // A void pointer must be cast back to the type it was stored as, so readers have to take it as a
  // CollisionObject.
  body->setUserPointer(static_cast<CollisionObject*>(this));
  native_ = body;
  buildNativeShape();
  detail::store(previous_, ci.m_startWorldTransform);
  setOwner(info.owner);
  applyMotionType();
  setLinearVelocity(info.linearVelocity);
  setAngularVelocity(info.angularVelocity);
}

RigidBody::~RigidBody() {
  // Told first, while the native body still exists, so a listener can still query this body.
  tellEntityListeners(EntityChange::kDeleted);
  // The library's body still points at the offset shape until it goes.
  delete native_;
  native_ = nullptr;
  delete offsetShape_;
}

cstl::RefPtr<RigidBody> RigidBody::create(const RigidBodyInfo& info) {
  if (!info.shape || info.motionType == kMotionInvalid || info.motionType > kMotionCharacter) return {};
  // Written as !(mass > 0) so that NaN is refused along with zero and negatives. Fixed and
  // keyframed bodies skip the test because they run with a native mass of 0.
  if (info.motionType != kMotionFixed && info.motionType != kMotionKeyframed && !(info.mass > 0)) return {};
  return physics::create<RigidBody>(info);
}

// Starts from info_ for the weightless flag, which has no other copy, then overwrites every other
// field with its live value. Properties are not part of the info and are copied afterwards;
// listeners are not carried over.
cstl::RefPtr<RigidBody> RigidBody::clone() const {
  RigidBodyInfo info = info_;
  info.shape = shape();
  info.name = name_;
  info.transform = transform();
  info.motionType = motionType_;
  info.mass = mass_;
  info.inertia = inertia_;
  info.centreOfMass = centre_;
  info.filterWord = filterWord();
  info.owner = owner();
  info.friction = friction();
  info.restitution = restitution();
  info.linearDamping = linearDamping();
  info.angularDamping = angularDamping();
  info.linearVelocity = linearVelocity();
  info.angularVelocity = angularVelocity();
  cstl::RefPtr<RigidBody> copy = physics::create<RigidBody>(info);
  if (copy) copy->properties_ = properties_;
  return copy;
}

btRigidBody* RigidBody::nativeBody() const { return static_cast<btRigidBody*>(native_); }

float RigidBody::friction() const { return native_->getFriction(); }
float RigidBody::restitution() const { return native_->getRestitution(); }
float RigidBody::linearDamping() const { return nativeBody()->getLinearDamping(); }
float RigidBody::angularDamping() const { return nativeBody()->getAngularDamping(); }

// A binary search for the first key not below the wanted one. With keys 3, 7, 9, looking for 8
// stops at 9, which differs, so the answer is false. A null out just tests for presence.
bool RigidBody::findProperty(std::uint32_t key, std::uint64_t* out) const {
  auto at = std::lower_bound(properties_.begin(), properties_.end(), key,
                             [](const BodyProperty& p, std::uint32_t k) { return p.key < k; });
  if (at == properties_.end() || at->key != key) return false;
  if (out) *out = at->value;
  return true;
}

bool RigidBody::addProperty(std::uint32_t key, std::uint64_t value) {
  auto at = std::lower_bound(properties_.begin(), properties_.end(), key,
                             [](const BodyProperty& p, std::uint32_t k) { return p.key < k; });
  if (at != properties_.end() && at->key == key) return false;
  // The search position is also the insertion point that keeps the list sorted: 7 added to 3, 9
  // goes in before 9. The other searches depend on this order.
  properties_.insert(at, BodyProperty{key, value});
  return true;
}

bool RigidBody::removeProperty(std::uint32_t key) {
  auto at = std::lower_bound(properties_.begin(), properties_.end(), key,
                             [](const BodyProperty& p, std::uint32_t k) { return p.key < k; });
  if (at == properties_.end() || at->key != key) return false;
  properties_.erase(at);
  return true;
}

void RigidBody::buildNativeShape() {
  btCompoundShape* old = offsetShape_;
  offsetShape_ = nullptr;
  if (isZero(centre_)) {
    native_->setCollisionShape(shape()->native());
  } else {
    offsetShape_ = new btCompoundShape(false, 1);
    btVector3 c = toBt(centre_);
    // With a centre of (0, 1, 0) the child sits at (0, -1, 0). Bullet's frame is one unit above
    // the own frame, so the shape lands back on the own frame's origin.
    offsetShape_->addChildShape(btTransform(btMatrix3x3::getIdentity(), -c), shape()->native());
    native_->setCollisionShape(offsetShape_);
  }
  // Freed only after the body points at its new shape. A compound does not own its children, so
  // the shared shape survives.
  delete old;
}

// Runs a change between leaving and re-entering the world, or just runs it when there is none. The
// local reference keeps the body alive should the removal drop the last other one. The flag is a
// plain bool, not a counter, so a change must not call this again.
template <typename Change>
void RigidBody::outOfWorldWhile(Change change) {
  World* in = world();
  cstl::RefPtr<RigidBody> keep(this);
  reinserting_ = true;
  if (in) in->removeRigidBody(this);
  change();
  if (in) in->addRigidBody(this);
  reinserting_ = false;
}

void RigidBody::tellEntityListeners(EntityChange change) {
  // A listener may remove itself (or others) while it is told.
  auto listeners = entityListeners_;
  for (EntityListener* l : listeners) {
    // Checks the live list, not the copy: if one listener removes another during this round, the
    // removed one is skipped. One added during the round is not in the copy and first hears the
    // next event.
    if (std::find(entityListeners_.begin(), entityListeners_.end(), l) == entityListeners_.end()) continue;
    switch (change) {
      case EntityChange::kAdded: l->entityAddedCallback(*this); break;
      case EntityChange::kRemoved: l->entityRemovedCallback(*this); break;
      case EntityChange::kShapeSet: l->entityShapeSetCallback(*this); break;
      case EntityChange::kDeleted: l->entityDeletedCallback(*this); break;
    }
  }
}

void RigidBody::addEntityListener(EntityListener* listener) {
  if (listener && std::find(entityListeners_.begin(), entityListeners_.end(), listener) == entityListeners_.end())
    entityListeners_.push_back(listener);
}

void RigidBody::removeEntityListener(EntityListener* listener) {
  entityListeners_.erase(std::remove(entityListeners_.begin(), entityListeners_.end(), listener),
                         entityListeners_.end());
}

void RigidBody::addCollisionListener(CollisionListener* listener) {
  if (listener &&
      std::find(collisionListeners_.begin(), collisionListeners_.end(), listener) == collisionListeners_.end())
    collisionListeners_.push_back(listener);
  updateContactFlags();
}

void RigidBody::removeCollisionListener(CollisionListener* listener) {
  collisionListeners_.erase(std::remove(collisionListeners_.begin(), collisionListeners_.end(), listener),
                            collisionListeners_.end());
  updateContactFlags();
}

void RigidBody::setContactMaterialListener(ContactMaterialListener* listener) {
  materialListener_ = listener;
  updateContactFlags();
}

// The contact callback also times the separating speed of a listener's new points.
void RigidBody::updateContactFlags() {
  // Only this bit is recomputed, so the static and kinematic flags survive. Clearing the material
  // listener leaves the bit set while a collision listener remains.
  int flags = native_->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (materialListener_ || !collisionListeners_.empty()) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  native_->setCollisionFlags(flags);
}

void RigidBody::setMass(float mass) {
  if (!isMoving() || isKeyframed() || mass <= 0 || mass_ <= 0) return;
  // Inertia grows in proportion to mass when the shape is unchanged: going from 2 to 6 gives k =
  // 3, and an inertia of (1, 2, 3) becomes (3, 6, 9).
  float k = mass / mass_;
  mass_ = mass;
  inertia_ = {inertia_.x * k, inertia_.y * k, inertia_.z * k, 0};
  nativeBody()->setMassProps(mass, toBt(inertia_));
  // setMassProps changes only the local inertia; the world-space tensor has to be rebuilt from it.
  nativeBody()->updateInertiaTensor();
}

void RigidBody::setMassProperties(float mass, const Vector4& inertia, const Vector4& centreOfMass) {
  outOfWorldWhile([&] {
    // The own frame must be read with the old centre, before centre_ changes. For an unrotated
    // body at the origin whose centre moves from zero to (0, 1, 0), Bullet's frame moves to (0, 1,
    // 0) and the own frame stays put.
    btTransform own = detail::ownFrom(native_->getWorldTransform(), centre_);
    mass_ = mass;
    inertia_ = {inertia.x, inertia.y, inertia.z, 0};
    centre_ = {centreOfMass.x, centreOfMass.y, centreOfMass.z, 0};
    btTransform placed = detail::nativeFrom(own, centre_);
    nativeBody()->setWorldTransform(placed);
    nativeBody()->setInterpolationWorldTransform(placed);
    // The previous placement moves along too, so the interpolation does not show the shifted
    // centre as motion.
    detail::store(previous_, placed);
    buildNativeShape();
    applyMotionType();
  });
}

void RigidBody::setShape(Shape* shape) {
  if (!shape) return;
  // Held across the swap in case the old shape was what kept the new one alive.
  cstl::RefPtr<Shape> hold(shape);
  outOfWorldWhile([&] {
    replaceShape(shape);
    buildNativeShape();
  });
  // Told once the body is back in its world with the new shape in place.
  tellEntityListeners(EntityChange::kShapeSet);
}

// Rebuilds Bullet's view of the body from motionType_, mass_ and inertia_. Those two keep their
// values while the body is fixed or keyframed, so a later switch to a dynamic type restores them.
// A keyframed body loses its velocities here.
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
      // Set after setMassProps, which marks a body of mass 0 as static; writing the saved flags
      // removes that mark and leaves only the kinematic one.
      body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->forceActivationState(DISABLE_DEACTIVATION);
    }
  } else {
    body->setCollisionFlags(flags);
    body->setMassProps(mass_, toBt(inertia_));
    // Forced because a plain state change is ignored while the state is DISABLE_DEACTIVATION,
    // which a formerly keyframed body still has.
    body->forceActivationState(ACTIVE_TAG);
  }
  body->updateInertiaTensor();
}

void RigidBody::setMotionType(std::uint8_t type) {
  if (type == kMotionInvalid || type > kMotionCharacter || type == motionType_) return;
  bool needsMass = type != kMotionFixed && type != kMotionKeyframed;
  // A body created fixed with mass 0 can become keyframed, but a switch to a dynamic type is
  // ignored until it has a mass.
  if (needsMass && !(mass_ > 0)) return;
  outOfWorldWhile([&] {
    motionType_ = type;
    applyMotionType();
  });
}

void RigidBody::setTransform(const Transform& transform) {
  btTransform t = detail::nativeFrom(toBt(transform), centre_);
  btRigidBody* body = nativeBody();
  body->setWorldTransform(t);
  body->setInterpolationWorldTransform(t);
  detail::store(previous_, t);
  // Refreshes the bounds at once, so they do not stay at the old place until the next step.
  // Velocities and sleep state are untouched.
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
  // A keyframed body needs no waking, since applyMotionType set it never to sleep.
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

void RigidBody::applyPointImpulse(const Vector4& impulse, const Vector4& point) {
  if (isFixed() || isKeyframed()) return;
  btRigidBody* body = nativeBody();
  // Bullet takes the point as an offset from the centre of mass in world axes. With the centre at
  // (1, 0, 0) and the point at (1, 2, 0) the offset is (0, 2, 0), so an impulse of (3, 0, 0) adds
  // a turn impulse of (0, 0, -6).
  body->applyImpulse(toBt(impulse), toBt(point) - body->getCenterOfMassPosition());
  activate();
}

void RigidBody::applyAngularImpulse(const Vector4& impulse) {
  if (isFixed() || isKeyframed()) return;
  nativeBody()->applyTorqueImpulse(toBt(impulse));
  activate();
}

Vector4 RigidBody::rotation() const {
  // The two frames differ only by a translation, so Bullet's rotation is also that of the own
  // frame.
  btQuaternion q = nativeBody()->getWorldTransform().getRotation();
  return {q.x(), q.y(), q.z(), q.w()};
}

void RigidBody::applyHardKeyFrame(const Transform& target, float invDeltaTime) {
  if (!(invDeltaTime > 0)) return;
  btVector3 linear, angular;
  // Both placements are taken at the centre of mass, where Bullet's linear velocity applies. With
  // invDeltaTime 60 the step is 1/60 s, so a centre 0.5 away needs a speed of 30.
  btTransformUtil::calculateVelocity(nativeBody()->getWorldTransform(), detail::nativeFrom(toBt(target), centre_),
                                     1.0f / invDeltaTime, linear, angular);
  setLinearVelocity(fromBt(linear));
  setAngularVelocity(fromBt(angular));
}

Vector4 RigidBody::centreOfMassInWorld() const { return fromBt(nativeBody()->getWorldTransform().getOrigin()); }

bool RigidBody::isActive() const { return nativeBody()->isActive(); }
void RigidBody::activate() {
  if (isMoving()) nativeBody()->activate(true);
}
void RigidBody::deactivate() {
  // Keyframed bodies are left out because forcing a state would overwrite DISABLE_DEACTIVATION,
  // and activate would not bring it back.
  if (isMoving() && !isKeyframed()) nativeBody()->forceActivationState(ISLAND_SLEEPING);
}
void RigidBody::requestDeactivation() {
  // In this state isActive still answers true.
  if (isMoving() && !isKeyframed()) nativeBody()->forceActivationState(WANTS_DEACTIVATION);
}

}  // namespace platform::physics
