#pragma once

#include <cstdint>

#include "platform/physics/collision_object.h"

namespace platform::physics {

// A shape placed in the world that takes part in no collision response and
// keeps the list of the objects whose bounds overlap its own.
class Phantom : public CollisionObject {
 public:
  // Null without a shape.
  static cstl::RefPtr<Phantom> create(Shape* shape, const Transform& transform, std::uint32_t filterWord);

  void setTransform(const Transform& transform);
  int overlapCount() const;
  CollisionObject* overlap(int i) const;

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  Phantom(Shape* shape, const Transform& transform, std::uint32_t filterWord);
};

}  // namespace platform::physics
