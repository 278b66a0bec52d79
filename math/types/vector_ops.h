/*
 * Does arithmetic on vectors by value, with no shared state. Sums, differences, scaling and dot4
 * use all four lanes, while dot3, length3 and cross3 ignore the w of their inputs.
 */
#pragma once

#include <cmath>

#include "math/types/vector4.h"

// Small inline pieces the math modules share; not for callers outside math.
namespace math::detail {

inline Vector4 add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4 sub(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 scale(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot4(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length3(const Vector4& a) { return std::sqrt(dot3(a, a)); }
// w of the result is 0.
inline Vector4 cross3(const Vector4& a, const Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Because w is 0 and not 1, dot4 of the result with another vector leaves out that vector's w.
inline Vector4 point(const Vector3& v) { return {v.x, v.y, v.z, 0.0f}; }
inline Vector3 vector3(const Vector4& v) { return {v.x, v.y, v.z, 0.0f}; }

}  // namespace math::detail
