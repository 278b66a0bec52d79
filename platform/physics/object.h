#pragma once

#include <new>
#include <utility>

#include "core/cstl/ref_object.h"
#include "platform/physics/memory.h"

namespace platform::physics {

// Base of every counted object of the physics layer. Objects live in the
// physics library's memory: make them with create<T>, hold them through
// cstl::RefPtr; the last release frees them there.
class Object : public cstl::RefObject {
 public:
  void deleteThis() override;

 protected:
  Object() = default;
};

template <typename T, typename... Args>
cstl::RefPtr<T> create(Args&&... args) {
  void* block = allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
  if (!block) return {};
  return cstl::RefPtr<T>(new (block) T(std::forward<Args>(args)...));
}

// Three coordinates and a fourth lane, 0 wherever the layer writes one.
struct alignas(16) Vector4 {
  float x, y, z, w;
};

// A rigid placement: the three axes (the rotation's columns) and the
// translation, every fourth lane 0.
struct alignas(16) Transform {
  Vector4 axis[3];
  Vector4 translation;

  static Transform identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 0, 0, 0}}; }
  static Transform translated(float x, float y, float z) {
    Transform t = identity();
    t.translation = {x, y, z, 0};
    return t;
  }
};

}  // namespace platform::physics
