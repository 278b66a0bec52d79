/*
 * Wraps a Bullet ghost object as an object of this layer. The ghost carries the shape, the
 * placement and a pointer back to its wrapper, and overlap() follows such pointers to turn
 * Bullet's overlap list into layer objects. Moving a phantom that is in a world also refreshes its
 * bounds there.
 */
#include "platform/physics/phantom.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "platform/physics/detail_bullet.h"
#include "platform/physics/world.h"

namespace platform::physics {

Phantom::Phantom(Shape* shape, const Transform& transform, std::uint32_t filterWord)
    : CollisionObject(false, shape, filterWord) {
  auto* ghost = new btPairCachingGhostObject();
  ghost->setCollisionShape(shape->native());
  ghost->setWorldTransform(detail::toBt(transform));
  ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // Stored as a CollisionObject because overlap() casts the untyped pointer back to exactly that
  // type.
  ghost->setUserPointer(static_cast<CollisionObject*>(this));
  native_ = ghost;
}

cstl::RefPtr<Phantom> Phantom::create(Shape* shape, const Transform& transform, std::uint32_t filterWord) {
  if (!shape) return {};
  return physics::create<Phantom>(shape, transform, filterWord);
}

void Phantom::setTransform(const Transform& transform) {
  native_->setWorldTransform(detail::toBt(transform));
  if (World* in = world()) in->refreshAabb(*this);
}

int Phantom::overlapCount() const { return static_cast<btGhostObject*>(native_)->getNumOverlappingObjects(); }

CollisionObject* Phantom::overlap(int i) const {
  auto* ghost = static_cast<btGhostObject*>(native_);
  // An index outside the present list gives null.
  if (i < 0 || i >= ghost->getNumOverlappingObjects()) return nullptr;
  return static_cast<CollisionObject*>(ghost->getOverlappingObject(i)->getUserPointer());
}

}  // namespace platform::physics
