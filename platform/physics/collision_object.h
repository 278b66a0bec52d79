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

  // Told apart from every other object made before it, below 2^24 (so that
  // a float holds it exactly) and never 0; the count starts again after.
  std::uint32_t serial() const { return serial_; }

  void* owner() const { return owner_; }
  void setOwner(void* owner) { owner_ = owner; }

  // The object's own frame: for a body whose centre of mass is off its
  // origin, the library's frame moved back by that centre.
  Transform transform() const;
  Vector4 position() const;
  void getAabb(Vector4& min, Vector4& max) const;

  btCollisionObject* native() const { return native_; }

 protected:
  CollisionObject(bool isRigidBody, Shape* shape, std::uint32_t filterWord);
  void replaceShape(Shape* shape) { shape_.reset(shape); }

  btCollisionObject* native_ = nullptr;
  // The local centre of mass: where the library's frame sits in ours.
  Vector4 centre_ = {0, 0, 0, 0};

 private:
  friend class World;

  cstl::RefPtr<Shape> shape_;
  World* world_ = nullptr;
  void* owner_ = nullptr;
  std::uint32_t filterWord_;
  std::uint32_t serial_;
  // The world's list of objects it checks after each step, and whether the
  // object was outside the broad phase at the last check.
  int checkedIndex_ = -1;
  bool outside_ = false;
  bool isRigidBody_;
};

}  // namespace platform::physics
