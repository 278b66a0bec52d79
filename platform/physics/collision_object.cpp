/*
 * Keeps what bodies and phantoms have in common and translates between the library's frame, which
 * sits at the centre of mass, and the object's own. The library object in native_ is deleted here,
 * and the placement and bounds are read from it on each call.
 */
#include "platform/physics/collision_object.h"

#include <atomic>

#include "platform/physics/detail_bullet.h"
#include "platform/physics/filter_callback.h"
#include "platform/physics/phantom.h"
#include "platform/physics/rigid_body.h"

namespace platform::physics {

using detail::fromBt;

namespace {

constexpr std::uint32_t kSerialLimit = 1u << 24;

// Bodies are made on loading threads too.
std::uint32_t nextSerial() {
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t was = last.load(std::memory_order_relaxed), next;
  // A failed exchange reloads was, so next is worked out afresh and no two threads take the same
  // step of the count. After 16777215 the next value would reach the limit, so it becomes 1 and
  // skips 0.
  do {
    next = was + 1 >= kSerialLimit ? 1 : was + 1;
  } while (!last.compare_exchange_weak(was, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

CollisionObject::CollisionObject(bool isRigidBody, Shape* shape, std::uint32_t filterWord)
    : shape_(shape), filterWord_(filterWord), serial_(nextSerial()), isRigidBody_(isRigidBody) {}

CollisionObject::~CollisionObject() { delete native_; }

RigidBody* CollisionObject::asRigidBody() { return isRigidBody_ ? static_cast<RigidBody*>(this) : nullptr; }
const RigidBody* CollisionObject::asRigidBody() const {
  return isRigidBody_ ? static_cast<const RigidBody*>(this) : nullptr;
}
// Whatever is not a rigid body is taken to be a phantom.
Phantom* CollisionObject::asPhantom() { return isRigidBody_ ? nullptr : static_cast<Phantom*>(this); }

void CollisionObject::setFilterWord(std::uint32_t word) {
  filterWord_ = word;
  // Without a proxy only the stored word changes.
  if (btBroadphaseProxy* proxy = native_->getBroadphaseHandle())
    proxy->m_collisionFilterGroup = detail::withWord(proxy->m_collisionFilterGroup, word);
}

Transform CollisionObject::transform() const { return fromBt(detail::ownFrom(native_->getWorldTransform(), centre_)); }
Vector4 CollisionObject::position() const { return transform().translation; }

void CollisionObject::getAabb(Vector4& min, Vector4& max) const {
  btVector3 lo, hi;
  native_->getCollisionShape()->getAabb(native_->getWorldTransform(), lo, hi);
  min = fromBt(lo);
  max = fromBt(hi);
}

}  // namespace platform::physics
