/*
 * Keeps a polyline of navigation points and answers questions about places along it. Adding points
 * grows the running length segment by segment, and pointAtDistance relies on that length, so code
 * that edits points directly must call computeLength afterwards. Questions about an arbitrary
 * position go through closestSegment, which finds the segment and the distance along the path; the
 * passability and direction queries then work from its index.
 */
#include "nav/straight_path.h"

#include <cmath>

#include "nav/obstacle.h"

namespace nav {

namespace {

float distance(const PathPoint& a, const PathPoint& b) {
  float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

r3dV lerp(const PathPoint& a, const PathPoint& b, float f) {
  return r3dV{a.x * (1 - f) + b.x * f, a.y * (1 - f) + b.y * f, a.z * (1 - f) + b.z * f};
}

}  // namespace

bool PathPoint::isPassable() const { return !link || !link->isActive(); }

bool StraightPath::addPoint(const r3dV& position, std::int32_t node, Obstacle* link) {
  return addPoint(PathPoint(position, node, link));
}

bool StraightPath::addPoint(const PathPoint& point) {
  if (count >= kCapacity) return false;
  points[count++] = point;
  if (count > 1) length += distance(points[count - 2], points[count - 1]);
  return true;
}

void StraightPath::addPoints(const StraightPath& source, std::int32_t first, std::int32_t last) {
  for (std::int32_t i = first < 0 ? 0 : first; i <= last && i < source.count; ++i) addPoint(source.points[i]);
}

void StraightPath::computeLength() {
  length = 0;
  for (std::int32_t i = 1; i < count; ++i) length += distance(points[i - 1], points[i]);
}

void StraightPath::reversed(StraightPath* out) const {
  // out may be this path.
  StraightPath copy = *this;
  // Clearing zeroes count and length, which is why the points come from the copy when out is this
  // path.
  out->clear();
  for (std::int32_t i = copy.count - 1; i >= 0; --i) out->addPoint(copy.points[i]);
}

void StraightPath::pointAtDistance(float d, bool wrap, r3dV* out) const {
  // An empty path answers the origin its unused first point holds.
  if (count == 0) {
    *out = points[0].position();
    return;
  }
  if (wrap) {
    d = length > 0 ? std::fmod(d, length) : 0;
    if (length == 0) {
      *out = points[0].position();
      return;
    }
  } else if (d < 0) {
    *out = points[0].position();
    return;
  } else if (d >= length) {
    *out = last().position();
    return;
  }
  // With segments of 3 and 7, d = 5 passes the first, leaves 2 and answers 2/7 of the way along
  // the second. If rounding leaves a remainder after the last segment, the last point answers.
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    float s = distance(points[i], points[i + 1]);
    if (s >= d) {
      // A zero-length segment reached at 0 gives its start.
      *out = s > 0 ? lerp(points[i], points[i + 1], d / s) : points[i].position();
      return;
    }
    d -= s;
  }
  *out = last().position();
}

bool StraightPath::isPassableFrom(std::int32_t index) const {
  for (std::int32_t i = index < 0 ? 0 : index; i < count; ++i)
    if (!points[i].isPassable()) return false;
  return true;
}

std::int32_t StraightPath::closestSegment(const r3dV& p, r3dV* nearest, float* along) const {
  if (count < 2) {
    if (nearest) *nearest = points[0].position();
    if (along) *along = 0;
    return 0;
  }
  std::int32_t best = -1;
  float bestDistance = 0, bestAlong = 0, before = 0;
  r3dV bestPoint{};
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    const PathPoint& a = points[i];
    const PathPoint& b = points[i + 1];
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float s = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero-length segment keeps a zero direction, so t is 0 and its start is taken.
    if (s > 0) dx /= s, dy /= s, dz /= s;
    float t = (p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz;
    r3dV at;
    float on;
    if (t <= 0) {
      at = a.position(), on = 0;
    } else if (t >= s) {
      at = b.position(), on = s;
    } else {
      at = r3dV{a.x + dx * t, a.y + dy * t, a.z + dz * t}, on = t;
    }
    float ex = p.x - at.x, ey = p.y - at.y, ez = p.z - at.z;
    float d = std::sqrt(ex * ex + ey * ey + ez * ez);
    // Strictly less, so on a tie the earlier segment wins. On (0, 0, 0), (10, 0, 0), (10, 0, 10)
    // the point (12, 0, 4) is 4.47 from segment 0 and 2 from segment 1, giving index 1 and 10 + 4
    // = 14 along.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      bestAlong = before + on;
      bestPoint = at;
    }
    before += s;
  }
  if (nearest) *nearest = bestPoint;
  if (along) *along = bestAlong;
  return best;
}

void StraightPath::closestPoint(const r3dV& p, r3dV* nearest) const { closestSegment(p, nearest, nullptr); }

float StraightPath::distanceAlong(const r3dV& p) const {
  float along = 0;
  closestSegment(p, nullptr, &along);
  return along;
}

// Segment i ends at point i + 1, whose link is the border still to be crossed; the points up to i
// lie behind p.
bool StraightPath::isPassableAhead(const r3dV& p) const { return isPassableFrom(closestSegment(p, nullptr, nullptr) + 1); }

void StraightPath::directionAt(const r3dV& p, bool flatten, r3dV* out) const {
  std::int32_t i = closestSegment(p, nullptr, nullptr);
  if (i + 1 >= count) {
    *out = r3dV{0, 0, 0};
    return;
  }
  // On the last segment the direction runs from p itself to the end point, so it still leads there
  // when p is off the line.
  r3dV from = i + 2 == count ? p : points[i].position();
  r3dV d{points[i + 1].x - from.x, points[i + 1].y - from.y, points[i + 1].z - from.z};
  if (flatten) d.y = 0;
  float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  *out = l > 0 ? r3dV{d.x / l, d.y / l, d.z / l} : d;
}

}  // namespace nav
