#include "math/r3d/depth_order.h"

#include <cmath>
#include <limits>

namespace {

// The sort key: larger is farther, and a distance that is not a number ranks
// below every real one so that the order stays consistent.
float rank(float d) { return std::isnan(d) ? -std::numeric_limits<float>::infinity() : d; }

float distSq(const r3dV& a, const float* p) {
  float dx = a.x - p[0], dy = a.y - p[1], dz = a.z - p[2];
  return dx * dx + dy * dy + dz * dz;
}

float along(const r3dV& a, const float* p, const float* d) {
  return d[0] * (a.x - p[0]) + d[1] * (a.y - p[1]) + d[2] * (a.z - p[2]);
}

}  // namespace

bool r3dFartherFromPoint::operator()(const r3dV& a, const r3dV& b) const {
  return rank(distSq(a, point)) > rank(distSq(b, point));
}

bool r3dFartherAlongDirection::operator()(const r3dV& a, const r3dV& b) const {
  return rank(along(a, point, direction)) > rank(along(b, point, direction));
}
