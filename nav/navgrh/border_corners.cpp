/*
 * Links up the border of a polygon mesh and marks the corners where the walkable area turns. The
 * constructor does the work in one pass: for each half-edge without a twin it turns about both end
 * points through the twins to find its border neighbours, then adds up the polygon angles at its
 * end. Mesh and points are held by reference and must outlive the object.
 */
#include "nav/navgrh/border_corners.h"

#include "math/r3d/angle.h"

namespace nav::navgrh {

namespace {

// A corner whose walkable angle reaches a straight line counts as turning.
constexpr float kStraight = 3.1415927f - 0.001f;
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

}  // namespace

BorderCorners::BorderCorners(const PolygonMesh& mesh, const Vector<r3dV>& points)
    : mesh_(mesh), points_(points), entries_(static_cast<std::size_t>(mesh.halfEdgeCount)) {
  for (std::int32_t h = 0; h < mesh.halfEdgeCount; ++h) {
    if (mesh.halfEdges[h].twin != -1) continue;
    std::int32_t previous = turnToPrevious(h), next = turnToNext(h);
    if (previous == -1 || next == -1) continue;
    Entry& e = entries_[static_cast<std::size_t>(h)];
    e.exists = true;
    e.previous = previous;
    // Must be stored before fanAtEnd(h) is called below, which starts from this entry's next and
    // returns nothing while it is -1.
    e.next = next;
    float sum = 0;
    for (std::int32_t x : fanAtEnd(h)) sum += angleAtStart(x);
    // Three squares meeting at a corner sum to 270 degrees, about 4.71, and turn; a lone square
    // gives 1.57 and does not. A fan that does not close sums to 0, so it is not turning.
    e.turning = sum > kStraight;
  }
}

std::int32_t BorderCorners::turnToPrevious(std::int32_t h) const {
  std::int32_t p = mesh_.halfEdges[h].prev;
  // Every p ends at h's start corner: the twin of p starts there, so the twin's prev ends there
  // again, one polygon further. The step limit ends the loop when the links circle without
  // reaching a border.
  for (std::int32_t steps = 0; mesh_.halfEdges[p].twin != -1; p = mesh_.halfEdges[mesh_.halfEdges[p].twin].prev)
    if (++steps > mesh_.halfEdgeCount) return -1;
  return p;
}

std::int32_t BorderCorners::turnToNext(std::int32_t h) const {
  std::int32_t n = mesh_.halfEdges[h].next;
  // Mirror of turnToPrevious about h's end corner: every n starts there, and so does the next of
  // its twin.
  for (std::int32_t steps = 0; mesh_.halfEdges[n].twin != -1; n = mesh_.halfEdges[mesh_.halfEdges[n].twin].next)
    if (++steps > mesh_.halfEdgeCount) return -1;
  return n;
}

std::vector<std::int32_t> BorderCorners::fanAtEnd(std::int32_t h) const {
  std::vector<std::int32_t> fan;
  std::int32_t last = mesh_.halfEdges[h].next;
  std::int32_t x = entries_[static_cast<std::size_t>(h)].next;
  if (x == -1) return fan;
  for (;;) {
    fan.push_back(x);
    if (x == last) return fan;
    // The prev of x ends at the corner, so its twin starts there and belongs to the neighbouring
    // polygon. Meeting a border before h's own polygon means the turn does not close.
    std::int32_t t = mesh_.halfEdges[mesh_.halfEdges[x].prev].twin;
    if (t == -1 || fan.size() > static_cast<std::size_t>(mesh_.halfEdgeCount)) return {};
    x = t;
  }
}

// The angle of x's polygon at x's start, between its two edges there.
float BorderCorners::angleAtStart(std::int32_t x) const {
  const PolygonMesh::HalfEdge& e = mesh_.halfEdges[x];
  const r3dV& c = points_[static_cast<std::uint32_t>(e.vertex)];
  const r3dV& to = points_[static_cast<std::uint32_t>(e.endVertex)];
  const r3dV& from = points_[static_cast<std::uint32_t>(mesh_.halfEdges[e.prev].vertex)];
  r3dV a{to.x - c.x, to.y - c.y, to.z - c.z}, b{from.x - c.x, from.y - c.y, from.z - c.z};
  return r3dVectorAngleDeg(&a, &b) * kRadiansPerDegree;
}

}  // namespace nav::navgrh
