#pragma once

#include <cmath>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

// Three-component arithmetic on the engine's and the physics layer's
// four-float vectors alike; w comes out 0.
namespace game {

template <typename V>
V add3(const V& a, const V& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, 0};
}
template <typename V>
V sub(const V& a, const V& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}
template <typename V>
float dot3(const V& a, const V& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <typename V>
V scaled(const V& v, float k) {
  return {v.x * k, v.y * k, v.z * k, 0};
}
template <typename V>
V cross3(const V& a, const V& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
template <typename V>
float length3(const V& v) {
  return std::sqrt(dot3(v, v));
}
// A zero vector stays zero.
template <typename V>
V unit3(const V& v) {
  float n = length3(v);
  return n > 0 ? scaled(v, 1.0f / n) : V{0, 0, 0, 0};
}
// v without its part along the unit axis.
template <typename V>
V without(const V& v, const V& axis) {
  return sub(v, scaled(axis, dot3(v, axis)));
}

// A matrix's rows are the axes: side, up, forward, then the translation.
inline math::Vector4 row(const math::Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], 0}; }
inline void setRow(math::Matrix44& m, int i, const math::Vector4& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
}

}  // namespace game
