#pragma once

#include <cstdint>

#include "math/r3d/records.h"

namespace nav {

class Obstacle;

// A point of a path with the polygon it lies in and the obstacle standing on
// the border crossed to reach it.
struct PathPoint {
  PathPoint() = default;
  PathPoint(const r3dV& position, std::int32_t polygon, Obstacle* border)
      : x(position.x), y(position.y), z(position.z), node(polygon), link(border) {}

  r3dV position() const { return r3dV{x, y, z}; }
  // Unless the border obstacle crossed to reach it is active.
  bool isPassable() const;

  float x = 0, y = 0, z = 0;
  std::int32_t node = -1;    // the navigation polygon; -1 for none (arc points)
  Obstacle* link = nullptr;  // none for start, end and inner points
};

// A polyline of at most kCapacity points with its running length: a plain
// value kept on the stack or inside its owner.
class StraightPath {
 public:
  static constexpr std::int32_t kCapacity = 300;
  static constexpr const char* kTypeName = "nav::StraightPath";

  // False, changing nothing, when the path is full.
  bool addPoint(const r3dV& position, std::int32_t node, Obstacle* link);
  bool addPoint(const PathPoint& point);
  // Points first to last of the source; those past the capacity are dropped.
  void addPoints(const StraightPath& source, std::int32_t first, std::int32_t last);
  void append(const StraightPath& source) { addPoints(source, 0, source.count - 1); }
  void clear() {
    count = 0;
    length = 0;
  }
  void computeLength();
  void reversed(StraightPath* out) const;
  void pointAtDistance(float distance, bool wrap, r3dV* out) const;
  bool isPassableFrom(std::int32_t index) const;
  // The segment nearest to p (segment i runs from point i to i + 1), with
  // the nearest point and the distance along the path to it.
  std::int32_t closestSegment(const r3dV& p, r3dV* nearest, float* along) const;
  void closestPoint(const r3dV& p, r3dV* nearest) const;
  float distanceAlong(const r3dV& p) const;
  bool isPassableAhead(const r3dV& p) const;
  void directionAt(const r3dV& p, bool flatten, r3dV* out) const;

  const PathPoint& last() const { return points[count - 1]; }

  float length = 0;
  std::int32_t count = 0;
  PathPoint points[kCapacity];
};

}  // namespace nav
