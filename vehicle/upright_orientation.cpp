/*
 * Builds the upright basis by projecting one axis of the transform onto the plane square to up and
 * crossing for the other. Row 3 is never written, so the translation passes through.
 */
#include "vehicle/upright_orientation.h"

#include <cmath>

namespace game {

namespace {

// Below this in every component a flattened axis is taken as no axis.
constexpr float kDegenerate = 0.001f;

math::Vector4 row(const math::Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], 0}; }

void setRow(math::Matrix44& m, int i, const math::Vector4& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
  m.m[i][3] = 0;
}

// The dot product is v's length along up only when up has length 1. With up (0, 1, 0), (3, 4, 0)
// becomes (3, 0, 0).
math::Vector4 flattened(const math::Vector4& v, const math::Vector4& up) {
  float d = v.x * up.x + v.y * up.y + v.z * up.z;
  return {v.x - up.x * d, v.y - up.y * d, v.z - up.z * d, 0};
}

math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

bool degenerate(const math::Vector4& v) {
  return std::fabs(v.x) <= kDegenerate && std::fabs(v.y) <= kDegenerate && std::fabs(v.z) <= kDegenerate;
}

}  // namespace

math::Matrix44 uprightOrientation(const math::Matrix44& transform, const math::Vector4& up) {
  math::Matrix44 out = transform;
  math::Vector4 forward = flattened(row(transform, 2), up), side;
  if (degenerate(forward)) {
    math::normalize3(side, flattened(row(transform, 0), up));
    // Side cross up gives forward, just as up cross forward gives side below; swapped operands
    // would turn the car backwards.
    forward = cross(side, up);
  } else {
    math::normalize3(forward, forward);
    side = cross(up, forward);
  }
  setRow(out, 0, side);
  setRow(out, 1, up);
  setRow(out, 2, forward);
  return out;
}

}  // namespace game
