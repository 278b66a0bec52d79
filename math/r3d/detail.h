#pragma once

#include <cmath>

#include "math/r3d/records.h"

// Small value helpers shared by the r3d sources; not part of the library's surface.
namespace r3d::detail {

inline r3dV v3(float x, float y, float z) { return {x, y, z}; }
inline r3dV add(const r3dV& a, const r3dV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline r3dV sub(const r3dV& a, const r3dV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline r3dV scale(const r3dV& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline r3dV addScaled(const r3dV& a, const r3dV& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
inline float dot(const r3dV& a, const r3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline r3dV cross(const r3dV& a, const r3dV& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float lengthSq(const r3dV& a) { return dot(a, a); }
inline float length(const r3dV& a) { return std::sqrt(dot(a, a)); }
// Divides by the length unless it is exactly 0.
inline r3dV normalized(const r3dV& a) {
  float l = length(a);
  return l != 0.0f ? scale(a, 1.0f / l) : a;
}

// fmin(fmax(x, lo), hi), NaN giving lo, but in two compares the compiler keeps
// inline: fmin and fmax are library calls unless NaNs are ruled out.
inline float clampTo(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// (a . b) / (|a| |b|) clamped to [-1, 1]; 0 when |a| |b| < 1e-6.
inline float cosAngle(const r3dV& a, const r3dV& b) {
  float l = length(a) * length(b);
  if (l < 1e-6f) return 0.0f;
  return clampTo(dot(a, b) / l, -1.0f, 1.0f);
}

inline r2dV add(const r2dV& a, const r2dV& b) { return {a.x + b.x, a.y + b.y}; }
inline r2dV sub(const r2dV& a, const r2dV& b) { return {a.x - b.x, a.y - b.y}; }
inline r2dV scale(const r2dV& a, float s) { return {a.x * s, a.y * s}; }
inline float dot(const r2dV& a, const r2dV& b) { return a.x * b.x + a.y * b.y; }
inline float cross(const r2dV& a, const r2dV& b) { return a.x * b.y - a.y * b.x; }
inline float length(const r2dV& a) { return std::sqrt(dot(a, a)); }

}  // namespace r3d::detail

namespace r3d::detail {

// A count the record can hold: corrupt counts never lead past the vertex array.
inline int countOf(const r3dPOLY& p) { return p.count < 0 ? 0 : p.count > kR3dPolyCapacity ? kR3dPolyCapacity : p.count; }
inline int countOf(const r2dPOLY& p) { return p.count < 0 ? 0 : p.count > kR3dPolyCapacity ? kR3dPolyCapacity : p.count; }

}  // namespace r3d::detail
