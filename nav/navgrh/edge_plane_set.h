#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/r3d/records.h"

namespace nav::navgrh {

// The vertical plane through one edge of a navigation polygon, on the ground.
struct EdgePlane {
  // (p - point) along the normal: positive outside the polygon.
  float distance(const r3dV& p) const { return (p.x - point.x) * normal.x + (p.z - point.z) * normal.z; }
  // Where p's projection lies along the edge, from its first vertex.
  float span(const r3dV& p) const { return (p.x - point.x) * normal.z - (p.z - point.z) * normal.x; }
  bool spans(const r3dV& p) const {
    float s = span(p);
    return s >= 0 && s <= length;
  }

  // Left unset: a set fills only the planes it counts.
  r3dV point;   // the edge's first vertex, y = 0
  r3dV normal;  // outward, y = 0; zero for an edge of length 0
  float length;
  std::int32_t firstVertex;
  std::int32_t secondVertex;
};

// Edge planes kept elsewhere (a set, or the build's planes of every polygon),
// with the tests of EdgePlaneSet below.
struct EdgePlaneSpan {
  bool contains(const r3dV& p) const;
  unsigned clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint, std::int32_t* enterEdge,
                r3dV* leavePoint, std::int32_t* leaveEdge) const;

  const EdgePlane* planes = nullptr;
  std::int32_t count = 0;
  // The same planes by columns (EdgePlaneColumns), or null: clip then tests
  // four edges at a time, with the same arithmetic.
  const float* columns = nullptr;
  std::size_t stride = 0;
};

// Planes kept in an array, again as columns of point x and z, normal x and z
// and length, each readable three values past the array's end.
class EdgePlaneColumns {
 public:
  void assign(const EdgePlane* planes, std::size_t count);
  // planes[first] and the count after it.
  EdgePlaneSpan span(const EdgePlane* planes, std::size_t first, std::int32_t count) const {
    return EdgePlaneSpan{planes + first, count, values_.data() + first, stride_};
  }

 private:
  std::size_t stride_ = 0;
  std::vector<float> values_;
};

// The edges of one polygon, filled for one query on the caller's stack; the
// room past the count is not cleared, so making a set costs nothing.
struct EdgePlaneSet {
  // A polygon has at most this many corners.
  static constexpr std::int32_t kCapacity = 50;
  // What clip found.
  static constexpr unsigned kEntered = 1;
  static constexpr unsigned kLeft = 2;

  // Appends the edge from prev to cur (vertex indices first and second);
  // nothing when the set is full.
  void addEdge(const r3dV& prev, const r3dV& cur, std::int32_t first, std::int32_t second);
  // No edge has p outside; a point on an edge's line is inside.
  bool contains(const r3dV& p) const;
  // Where the line start + t (end - start), tMin <= t <= tMax, enters and
  // leaves the polygon through the span of an edge: kEntered and kLeft bits.
  // Any out argument may be null.
  unsigned clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint, std::int32_t* enterEdge,
                r3dV* leavePoint, std::int32_t* leaveEdge) const;
  unsigned clipSegment(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge,
                       r3dV* leavePoint, std::int32_t* leaveEdge) const;
  unsigned clipLine(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge, r3dV* leavePoint,
                    std::int32_t* leaveEdge) const;

  EdgePlaneSpan span() const { return EdgePlaneSpan{planes, count}; }

  std::int32_t count = 0;
  EdgePlane planes[kCapacity];
};

}  // namespace nav::navgrh
