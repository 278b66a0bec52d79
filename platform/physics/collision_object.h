#pragma once

#include <cstdint>

#include "platform/physics/object.h"
#include "platform/physics/shape.h"

class btCollisionObject;

namespace platform::physics {

class World;
class RigidBody;
class Phantom;

// What rigid bodies and phantoms share: a shape, a placement, the filter word
// and the owner the game gives them. An object is in at most one world.
class CollisionObject : public Object {
 public:
  ~CollisionObject() override;

  RigidBody* asRigidBody();
  const RigidBody* asRigidBody() const;
  Phantom* asPhantom();
  bool isRigidBody() const { return isRigidBody_; }

  World* world() const { return world_; }
  Shape* shape() const { return shape_.get(); }

  std::uint32_t filterWord() const { return filterWord_; }
  // Pairs are looked at again only through World::updateCollisionFilter.
  void setFilterWord(std::uint32_t word);

  void* owner() const { return owner_; }
  void setOwner(void* owner) { owner_ = owner; }

  Transform transform() const;
  Vector4 position() const;
  void getAabb(Vector4& min, Vector4& max) const;

  btCollisionObject* native() const { return native_; }

 protected:
  CollisionObject(bool isRigidBody, Shape* shape, std::uint32_t filterWord);

  btCollisionObject* native_ = nullptr;

 private:
  friend class World;

  cstl::RefPtr<Shape> shape_;
  World* world_ = nullptr;
  void* owner_ = nullptr;
  std::uint32_t filterWord_;
  // The world's list of objects it checks after each step, and whether the
  // object was outside the broad phase at the last check.
  int checkedIndex_ = -1;
  bool outside_ = false;
  bool isRigidBody_;
};

}  // namespace platform::physics
