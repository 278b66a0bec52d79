/*
 * Answers containment, segment and free-point queries against convex parts, and builds those
 * parts. Each query on the set first rewrites the lines of its planes for the given radius, and
 * the Part methods then read whatever radius was applied last. Queries with different radii
 * therefore must not overlap on one set. A build runs reserve, then for each part addPart,
 * addPlane and sortPlanes. Free points come from gathering parts into a PartList with
 * collectPartsNear and then calling findFreePoint on it.
 */
#include "nav/collision_set.h"

#include <algorithm>
#include <cmath>

namespace nav {

namespace {

// Searches start from a distance no query reaches.
constexpr float kFar = 2000000.0f;
// Below this a segment runs along a plane.
constexpr float kParallel = 0.000001f;

float distanceXZ(float x, float z, const r3dV& p) { return std::sqrt((x - p.x) * (x - p.x) + (z - p.z) * (z - p.z)); }

// (x, z) normalised; left as it is when its length is 0.
void normaliseXZ(float* x, float* z) {
  float length = std::sqrt(*x * *x + *z * *z);
  // Two equal points thus give a plane with a zero normal, whose distance is 0 everywhere, so it
  // excludes nothing.
  if (length == 0) return;
  *x /= length;
  *z /= length;
}

// Where the inflated lines of planes a and b cross; false when they are parallel.
bool crossLines(const CollisionSet::Plane& a, const CollisionSet::Plane& b, float* x, float* z) {
  float cross = b.nx * a.nz - b.nz * a.nx;
  if (cross == 0) return false;
  // Walks along a's line by s until b's distance is 0. With a at (2, 0) facing (1, 0) and b at (0,
  // 3) facing (0, 1), cross is -1 and s is -3, which gives (2, 3).
  float s = -(b.nz * (a.z - b.z) + b.nx * (a.x - b.x)) / cross;
  *x = a.x + s * a.nz;
  *z = a.z - s * a.nx;
  return true;
}

}  // namespace

// Starts from the base point each time, so radii do not add up: base 4 with normal 1 gives 4.5 for
// radius 0.5, then 4.2 for 0.2. Normals must have unit length for the shift to equal the radius.
void CollisionSet::Part::inflate(float radius) {
  for (Plane& plane : planes) {
    if (plane.fixed) continue;
    plane.x = plane.baseX + plane.nx * radius;
    plane.z = plane.baseZ + plane.nz * radius;
  }
}

// A point exactly on a line counts as inside, and a part without planes contains every point.
bool CollisionSet::Part::contains(const r3dV& p, std::int32_t skip) const {
  for (std::uint32_t i = 0; i < planes.count; ++i)
    if (static_cast<std::int32_t>(i) != skip && planes[i].distance(p) > 0) return false;
  return true;
}

int CollisionSet::Part::clipSegment(const r3dV& a, const r3dV& b, float* distance, r3dV* point, r3dV* normal) const {
  float tEnter = 0, tLeave = 1;
  std::int32_t enter = -1, leave = -1;
  float dx = b.x - a.x, dz = b.z - a.z;
  for (std::uint32_t i = 0; i < planes.count; ++i) {
    const Plane& plane = planes[i];
    float o = plane.nx * dx + plane.nz * dz;
    float m = -plane.distance(a);
    if (std::fabs(o) < kParallel) {
      if (m < 0) return 2;
    } else {
      // The distance along the segment is -m + t * o, so it is 0 at t = m / o. From x = -2 to 2
      // against a plane at x = -1 facing -x, o is -4 and m is -1: the segment enters at t = 0.25.
      // Negative o means moving inward, positive o outward.
      float t = m / o;
      if (o < 0 && t >= tEnter) {
        tEnter = t;
        enter = static_cast<std::int32_t>(i);
      }
      if (o > 0 && t <= tLeave) {
        tLeave = t;
        leave = static_cast<std::int32_t>(i);
      }
    }
    if (tEnter > tLeave) return 2;
  }
  // A segment wholly inside crosses nothing and also returns 2, so callers that care must test an
  // end with contains.
  if (enter == -1 && leave == -1) return 2;
  int result = enter != -1 ? 0 : 1;
  float t = result == 0 ? tEnter : tLeave;
  const Plane& plane = planes[static_cast<std::uint32_t>(result == 0 ? enter : leave)];
  r3dV at{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t};
  if (point) *point = at;
  if (distance) *distance = distanceXZ(at.x, at.z, a);
  if (normal) *normal = r3dV{plane.nx, 0, plane.nz};
  return result;
}

bool CollisionSet::Part::projectOntoPlane(std::int32_t index, const r3dV& p, float* distance, r3dV* point) const {
  const Plane& plane = planes[static_cast<std::uint32_t>(index)];
  float s = plane.distance(p);
  r3dV foot{p.x - s * plane.nx, 0, p.z - s * plane.nz};
  // The foot lies on this plane by construction, and rounding could put it slightly outside, so
  // the plane itself is skipped.
  if (!contains(foot, index)) return false;
  *distance = std::fabs(s);
  *point = foot;
  return true;
}

bool CollisionSet::Part::closestPoint(const r3dV& p, float* distance, r3dV* point) const {
  float best = kFar;
  bool found = false;
  for (std::uint32_t i = 0; i < planes.count; ++i) {
    float d;
    r3dV foot;
    if (projectOntoPlane(static_cast<std::int32_t>(i), p, &d, &foot) && d < best) {
      best = d;
      *point = foot;
      found = true;
    }
  }
  // No foot lies on the part: the nearest point is a corner.
  bool corners = !found;
  // The flag was taken before this loop, so finding one corner does not stop the search for a
  // nearer one.
  for (std::uint32_t i = 0; corners && i < planes.count; ++i) {
    // Plane 0 pairs with the last one, closing the outline. This relies on the order sortPlanes
    // gives; a lone plane pairs with itself and is dropped as parallel.
    const Plane& previous = planes[i == 0 ? planes.count - 1 : i - 1];
    float x, z;
    if (!crossLines(previous, planes[i], &x, &z)) continue;
    float d = distanceXZ(x, z, p);
    if (d < best) {
      best = d;
      *point = r3dV{x, 0, z};
      found = true;
    }
  }
  if (found) *distance = best;
  return found;
}

void CollisionSet::inflate(float radius) {
  for (Part& part : parts) part.inflate(radius);
}

bool CollisionSet::containsPoint(const r3dV& p, float radius) {
  inflate(radius);
  return std::any_of(parts.begin(), parts.end(), [&](const Part& part) { return part.contains(p); });
}

bool CollisionSet::isSegmentBlocked(const r3dV& a, const r3dV& b, float radius) {
  inflate(radius);
  return std::any_of(parts.begin(), parts.end(), [&](const Part& part) {
    // The end tests catch a segment lying wholly inside, which clipSegment reports as a miss.
    return part.contains(a) || part.contains(b) || part.clipSegment(a, b, nullptr, nullptr, nullptr) != 2;
  });
}

bool CollisionSet::castSegment(const r3dV& from, const r3dV& to, float radius, float* distance, r3dV* point,
                               r3dV* normal) {
  inflate(radius);
  float best = kFar;
  r3dV bestPoint{}, bestNormal{};
  bool found = false;
  for (const Part& part : parts) {
    float d;
    r3dV at, n;
    // A start inside a part yields the crossing where the segment leaves it. At equal distances
    // the earlier part stays.
    if (part.clipSegment(from, to, &d, &at, &n) == 2 || !(d < best)) continue;
    best = d;
    bestPoint = at;
    bestNormal = n;
    found = true;
  }
  if (!found) return false;
  *distance = best;
  *point = r3dV{bestPoint.x, 0, bestPoint.z};
  *normal = bestNormal;
  return true;
}

// The list receives pointers into parts, so it must not be used after reserve or freeStorage.
void CollisionSet::collectPartsNear(const r3dV& p, float radius, float maxDistance, PartList* list) {
  inflate(radius);
  for (Part& part : parts) {
    float d;
    r3dV at;
    if (part.closestPoint(p, &d, &at) && d <= maxDistance) list->addUnique(&part);
  }
}

bool CollisionSet::reserve(std::uint32_t partCount, std::uint32_t planeCount) {
  freeStorage();
  if (!parts.reserve(partCount)) return false;
  // Every slot gets its planes now, so addPart and addPlane need no allocation for them.
  for (std::uint32_t i = 0; i < partCount; ++i)
    if (!parts[i].planes.reserve(planeCount)) return false;
  return true;
}

void CollisionSet::addPart() {
  if (parts.count >= parts.capacity) return;
  parts[parts.count++].planes.count = 0;
}

void CollisionSet::addPlane(const Plane& plane) {
  if (parts.count > 0) parts[parts.count - 1].planes.push(plane);
}

// Sorts only the part added last, so call it before the next addPart. Angles run from -pi to pi:
// normals (1, 0), (0, 1), (0, -1) end up as (0, -1), (1, 0), (0, 1).
void CollisionSet::sortPlanes() {
  if (parts.count == 0) return;
  Vector<Plane>& planes = parts[parts.count - 1].planes;
  std::stable_sort(planes.begin(), planes.end(),
                   [](const Plane& a, const Plane& b) { return std::atan2(a.nz, a.nx) < std::atan2(b.nz, b.nx); });
}

void CollisionSet::freeStorage() {
  // Runs to capacity, not count, because reserve gave planes to slots no part has used yet.
  for (std::uint32_t i = 0; i < parts.capacity; ++i) parts[i].planes.freeItems();
  parts.freeItems();
}

// The normal is stored as given, so callers pass unit length. The line is valid at radius 0 before
// any inflate.
CollisionSet::Plane CollisionSet::makePlane(const r3dV& point, const r3dV& normal, bool fixed) {
  Plane plane;
  plane.baseX = plane.x = point.x;
  plane.baseZ = plane.z = point.z;
  plane.nx = normal.x;
  plane.nz = normal.z;
  plane.fixed = fixed ? 1 : 0;
  return plane;
}

CollisionSet::Plane CollisionSet::makeSegmentPlane(const r3dV& a, const r3dV& b) {
  // The order of the ends picks the outer side: (0, 0) to (4, 0) faces +z, and swapping them faces
  // -z.
  float nx = -(b.z - a.z), nz = b.x - a.x;
  normaliseXZ(&nx, &nz);
  return makePlane(a, r3dV{nx, 0, nz}, false);
}

CollisionSet::Plane CollisionSet::makeFixedSegmentPlane(const r3dV& a, const r3dV& b) {
  Plane plane = makeSegmentPlane(a, b);
  plane.fixed = 1;
  return plane;
}

// Caps a strip at b, facing away from a: for (0, 0) to (4, 0) the line is x = 4 and (5, 0) is
// outside.
CollisionSet::Plane CollisionSet::makeEndPlane(const r3dV& a, const r3dV& b) {
  float nx = b.x - a.x, nz = b.z - a.z;
  normaliseXZ(&nx, &nz);
  return makePlane(b, r3dV{nx, 0, nz}, true);
}

bool CollisionSet::PartList::push(Part* part) {
  if (count >= kCapacity) return false;
  parts[count++] = part;
  return true;
}

void CollisionSet::PartList::addUnique(Part* part) {
  if (std::find(parts, parts + count, part) == parts + count) push(part);
}

bool CollisionSet::PartList::contains(const r3dV& p) const {
  return std::any_of(parts, parts + count, [&](const Part* part) { return part->contains(p); });
}

void CollisionSet::PartList::inflate(float radius) {
  for (std::uint32_t i = 0; i < count; ++i) parts[i]->inflate(radius);
}

namespace {

// The best free point so far.
struct FreePoint {
  float distance = kFar;
  float x = 0, z = 0;
  bool found = false;
};

void offer(const CollisionSet::PartList& list, CollisionSet::ExternalChecker* checker, float distance, float x,
           float z, FreePoint* best) {
  r3dV candidate{x, 0, z};
  if (list.contains(candidate)) return;
  // The checker runs before the distance comparison, so it also sees candidates farther away than
  // the best.
  if (checker && !checker->accept(candidate)) return;
  if (!(distance < best->distance)) return;
  *best = FreePoint{distance, x, z, true};
}

}  // namespace

bool CollisionSet::PartList::findFreePoint(const r3dV& p, float radius, float maxDistance, float margin,
                                           ExternalChecker* checker, r3dV* out) {
  inflate(radius);
  FreePoint best;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Part& part = *parts[i];
    for (std::uint32_t k = 0; k < part.planes.count; ++k) {
      const Plane& plane = part.planes[k];
      float d;
      r3dV foot;
      if (plane.fixed || !part.projectOntoPlane(static_cast<std::int32_t>(k), p, &d, &foot) || d > maxDistance)
        continue;
      // The margin moves the candidate off the line, since a point on it still counts as inside.
      // The distance compared is that of the foot, before this move.
      offer(*this, checker, d, foot.x + margin * plane.nx, foot.z + margin * plane.nz, &best);
    }
  }
  // Corners where the walls of two parts meet.
  for (std::uint32_t i = 0; count > 1 && i < count; ++i) {
    // Starting at i + 1 takes each pair of parts once and never pairs an entry with itself.
    for (std::uint32_t j = i + 1; j < count; ++j) {
      const Part& first = *parts[i];
      const Part& second = *parts[j];
      for (std::uint32_t a = 0; a < first.planes.count; ++a) {
        for (std::uint32_t b = 0; b < second.planes.count; ++b) {
          const Plane& pa = first.planes[a];
          const Plane& pb = second.planes[b];
          float x, z;
          if (pa.fixed || pb.fixed || !crossLines(pa, pb, &x, &z)) continue;
          r3dV corner{x, 0, z};
          if (!first.contains(corner, static_cast<std::int32_t>(a)) ||
              !second.contains(corner, static_cast<std::int32_t>(b)))
            continue;
          float d = distanceXZ(x, z, p);
          if (d > maxDistance) continue;
          // The summed normals point away from both walls: (1, 0) and (0, 1) give about (0.71,
          // 0.71). Opposite normals, whose sum is 0, were already rejected as parallel.
          float nx = pa.nx + pb.nx, nz = pa.nz + pb.nz;
          normaliseXZ(&nx, &nz);
          offer(*this, checker, d, x + margin * nx, z + margin * nz, &best);
        }
      }
    }
  }
  if (!best.found) return false;
  *out = r3dV{best.x, 0, best.z};
  return true;
}

}  // namespace nav
