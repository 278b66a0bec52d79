/*
 * Fits obstacles onto the navigation graph and builds the planes that keep characters out of an
 * outline. An avoidable obstacle lays its outline points onto polygons, evens out the heights of
 * the unplaced ones and then refills its collision set from the moved outline, so the planes have
 * to come last. An unavoidable one moves its position to the closest polygon point or stays as it
 * was.
 */
#include "nav/obstacle.h"

#include <algorithm>
#include <cmath>

#include "nav/navgrh/navigation_graph.h"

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
  if (!collisionSet.reserve(1, 2 * outline.count)) return false;
  fillCollisionSet();
  return true;
}

// Needs room for one part and 2n planes, as buildCollisionSet reserves: a square outline takes 4
// edge planes and 4 corner planes.
void AvoidableObstacle::fillCollisionSet() {
  std::uint32_t n = outline.count;
  collisionSet.parts.count = 0;
  collisionSet.addPart();
  for (std::uint32_t i = 0; i < n; ++i)
    collisionSet.addPlane(CollisionSet::makeSegmentPlane(outline[i == 0 ? n - 1 : i - 1], outline[i]));
  for (std::uint32_t i = 0; i < n; ++i) {
    const r3dV& p = outline[i];
    r3dV u1 = unitTowards(p, outline[i == 0 ? n - 1 : i - 1]);
    r3dV u2 = unitTowards(p, outline[i + 1 == n ? 0 : i + 1]);
    r3dV sum{u1.x + u2.x, 0, u1.z + u2.z};
    float length = std::sqrt(sum.x * sum.x + sum.z * sum.z);
    // Corner (2, 2) with neighbours (0, 2) and (2, 0) gives u1 (-1, 0), u2 (0, -1) and the normal
    // (0.71, 0.71). On a nearly straight corner the sum vanishes, so u1 turned by a quarter stands
    // in for it.
    r3dV direction = length < kDoubledBack ? r3dV{-u1.z, 0, u1.x} : r3dV{sum.x / length, 0, sum.z / length};
    collisionSet.addPlane(CollisionSet::makePlane(p, r3dV{-direction.x, 0, -direction.z}, false));
  }
  collisionSet.sortPlanes();
}

bool Obstacle::attach(navgrh::NavigationGraph&, float) { return false; }

bool AvoidableObstacle::attach(navgrh::NavigationGraph& graph, float tolerance) {
  for (std::uint32_t i = 0; i < outline.count; ++i) {
    std::int32_t polygon;
    r3dV closest;
    if (!graph.findClosestPolygon(outline[i], &polygon, &closest)) continue;
    // Written as a negated <= so that a NaN height also skips the point.
    if (!(std::fabs(outline[i].y - closest.y) <= height * 0.5f + tolerance)) continue;
    outline[i] = closest;
    if (i < polygons.count) polygons[i] = polygon;
  }
  if (outline.count == 0) {
    // A part without planes would contain every point: no outline blocks nothing.
    collisionSet.parts.count = 0;
    return true;
  }
  float lowest = outline[0].y;
  for (const r3dV& p : outline) lowest = std::min(lowest, p.y);
  for (std::uint32_t i = 0; i < outline.count; ++i)
    if (i >= polygons.count || polygons[i] == -1) outline[i].y = lowest;
  // A loaded set's storage belongs to the image: rebuilt in its own room,
  // reserved only when the set has none.
  const Vector<CollisionSet::Part>& parts = collisionSet.parts;
  if (parts.capacity >= 1 && parts[0].planes.capacity >= 2 * outline.count)
    fillCollisionSet();
  else if (!parts.items)
    buildCollisionSet();
  return true;
}

bool UnavoidableObstacle::attach(navgrh::NavigationGraph& graph, float tolerance) {
  std::int32_t found;
  r3dV closest;
  if (!graph.findClosestPolygon(position, &found, &closest)) return false;
  float dx = position.x - closest.x, dy = position.y - closest.y, dz = position.z - closest.z;
  // The distance is in 3D, height included; on false, position and polygon keep their values.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius + tolerance) return false;
  position = closest;
  polygon = found;
  return true;
}

UnavoidableObstacle::~UnavoidableObstacle() { collisionSet.freeStorage(); }

}  // namespace nav
