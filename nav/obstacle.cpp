#include "nav/obstacle.h"

#include <cmath>

namespace nav {

namespace {

// Below this the two edges at a corner run back onto each other.
constexpr float kDoubledBack = 0.001f;

r3dV unitTowards(const r3dV& from, const r3dV& to) {
  float x = to.x - from.x, z = to.z - from.z;
  float length = std::sqrt(x * x + z * z);
  return length == 0 ? r3dV{x, 0, z} : r3dV{x / length, 0, z / length};
}

}  // namespace

AvoidableObstacle::~AvoidableObstacle() {
  collisionSet.freeStorage();
  polygons.freeItems();
  outline.freeItems();
}

bool AvoidableObstacle::buildCollisionSet() {
  std::uint32_t n = outline.count;
  if (!collisionSet.reserve(1, 2 * n)) return false;
  collisionSet.addPart();
  for (std::uint32_t i = 0; i < n; ++i)
    collisionSet.addPlane(CollisionSet::makeSegmentPlane(outline[i == 0 ? n - 1 : i - 1], outline[i]));
  for (std::uint32_t i = 0; i < n; ++i) {
    const r3dV& p = outline[i];
    r3dV u1 = unitTowards(p, outline[i == 0 ? n - 1 : i - 1]);
    r3dV u2 = unitTowards(p, outline[i + 1 == n ? 0 : i + 1]);
    r3dV sum{u1.x + u2.x, 0, u1.z + u2.z};
    float length = std::sqrt(sum.x * sum.x + sum.z * sum.z);
    r3dV direction = length < kDoubledBack ? r3dV{-u1.z, 0, u1.x} : r3dV{sum.x / length, 0, sum.z / length};
    collisionSet.addPlane(CollisionSet::makePlane(p, r3dV{-direction.x, 0, -direction.z}, false));
  }
  collisionSet.sortPlanes();
  return true;
}

UnavoidableObstacle::~UnavoidableObstacle() { collisionSet.freeStorage(); }

}  // namespace nav
