#pragma once

// The layer's own conversions to and from the physics library; included only
// by the layer's sources.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>

#include "platform/physics/object.h"

namespace platform::physics::detail {

inline btVector3 toBt(const Vector4& v) { return btVector3(v.x, v.y, v.z); }
inline Vector4 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z(), 0}; }

// Bullet's basis holds rows; our axes are its columns.
inline btTransform toBt(const Transform& t) {
  const Vector4* a = t.axis;
  btMatrix3x3 basis(a[0].x, a[1].x, a[2].x, a[0].y, a[1].y, a[2].y, a[0].z, a[1].z, a[2].z);
  return btTransform(basis, toBt(t.translation));
}

inline Transform fromBt(const btTransform& t) {
  Transform out;
  const btMatrix3x3& b = t.getBasis();
  for (int i = 0; i < 3; ++i) out.axis[i] = fromBt(b.getColumn(i));
  out.translation = fromBt(t.getOrigin());
  return out;
}

// The library turns a body about its centre of mass c; ours keeps the
// body's own origin: library = own * translate(c).
inline btTransform nativeFrom(const btTransform& own, const Vector4& centre) {
  return btTransform(own.getBasis(), own.getOrigin() + own.getBasis() * toBt(centre));
}
inline btTransform ownFrom(const btTransform& native, const Vector4& centre) {
  return btTransform(native.getBasis(), native.getOrigin() - native.getBasis() * toBt(centre));
}

// A placement kept in 64 raw bytes of a layer object.
static_assert(sizeof(btTransform) == 64);
inline void store(unsigned char (&out)[64], const btTransform& t) { std::memcpy(out, &t, sizeof t); }
inline btTransform load(const unsigned char (&in)[64]) {
  btTransform t;
  std::memcpy(static_cast<void*>(&t), in, sizeof t);
  return t;
}

}  // namespace platform::physics::detail
