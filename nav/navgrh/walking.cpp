// Walks along straight lines across the polygons, and sweeps and rays of a
// circle against the walls and obstacles met on the way.
#include <algorithm>
#include <cmath>

#include "nav/navgrh/navigation_graph.h"

namespace nav::navgrh {

namespace {

// walkPoints and raycast zero the height of the points they are given before using them, so their
// steps are made in the x/z plane.
r3dV flat(const r3dV& p) { return r3dV{p.x, 0, p.z}; }

// The polygon's first adjacency entry whose link stands for the edge.
std::int32_t exitThrough(const NavigationGraph::_Vertex& v, const EdgePlane& edge,
                         const NavigationGraph::_Edge* links) {
  // Both end points must match in the same order: an edge running from point 4 to point 7 does not
  // match a link stored as 7 to 4. The result is an index into v.adjacency, not into links, and -1
  // means that no link stands for the edge.
  for (std::int32_t k = 0; k < v.adjacencyCount; ++k) {
    const DirectLink::Edge& border = links[v.adjacency[k].edge].link.edge;
    if (border.point0 == edge.firstVertex && border.point1 == edge.secondVertex) return k;
  }
  return -1;
}

// A walk's path into the caller's: its points only, not the room after them.
void copyPath(const StraightPath& from, StraightPath* to) {
  // Callers fill a scratch path first and copy it here only after success, which is what keeps the
  // caller's path unchanged when a walk fails.
  to->length = from.length;
  to->count = from.count;
  std::copy(from.points, from.points + from.count, to->points);
}

}  // namespace

// Lays the edges of all polygons end to end. Polygon p owns the planes from first_[p] up to
// first_[p + 1], so polygons of 4 and 3 edges give first_ = 0, 4, 7. exits_ runs parallel to
// planes_ and holds adjacency indices as they stand now, so reordering a polygon's adjacency later
// would make them stale.
NavigationGraph::EdgeCache::EdgeCache(const NavigationGraph& graph) {
  first_.reserve(std::size_t{graph.vertexCount} + 1);
  EdgePlaneSet set;
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
    first_.push_back(static_cast<std::uint32_t>(planes_.size()));
    graph.getPolygonEdges(static_cast<std::int32_t>(p), &set);
    planes_.insert(planes_.end(), set.planes, set.planes + set.count);
    for (std::int32_t i = 0; i < set.count; ++i)
      exits_.push_back(exitThrough(graph.vertices[p], set.planes[i], graph.edges));
  }
  // The extra last entry closes the range of the last polygon. columns_ is filled only after
  // planes_ has stopped growing.
  first_.push_back(static_cast<std::uint32_t>(planes_.size()));
  columns_.assign(planes_.data(), planes_.size());
}

// Makes one step of a walk. True with an adjacency index means the segment left through a link,
// and polygon and point have moved to the far side of it. True with -1 means the goal lies in this
// polygon. On false, polygon, point and adjacency are left as they were.
bool NavigationGraph::crossPolygon(std::int32_t* polygon, r3dV* point, const r3dV& goal, std::int32_t* adjacency,
                                   const EdgeCache* cache) const {
  EdgePlaneSet set;
  EdgePlaneSpan edges;
  if (!cache && queryTables()) cache = &queryTables()->edges();
  if (cache) {
    edges = cache->edges(*polygon);
  } else {
    getPolygonEdges(*polygon, &set);
    edges = set.span();
  }
  r3dV exit;
  std::int32_t edge = -1;
  if (edges.clip(*point, goal, 0, 1, nullptr, nullptr, &exit, &edge) & EdgePlaneSet::kLeft) {
    // The cache already holds the adjacency index of the edge; without it the adjacency is
    // searched. The local edges hides the graph's member of that name, hence this->edges.
    std::int32_t k =
        cache ? cache->exit(*polygon, edge) : exitThrough(vertices[*polygon], edges.planes[edge], this->edges);
    if (k < 0) return false;  // the edge of the walkable area
    *polygon = vertices[*polygon].adjacency[k].vertex;
    *point = exit;
    *adjacency = k;
    return true;
  }
  // A segment that does not leave the polygon need not lie inside it, so the goal is tested by
  // itself before the walk counts as arrived.
  if (!edges.contains(goal)) return false;
  *point = goal;
  *adjacency = -1;
  return true;
}

// Hands the points to add one by one: the start, each crossing with the polygon entered and the
// obstacle of the crossed link, then the goal. A walk from polygon 3 through 5 to a goal in 8 adds
// four points, in polygons 3, 5, 8 and 8. Points are added before the outcome is known, so add
// must cope with a walk that later fails.
template <typename Add>
bool NavigationGraph::walkPoints(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal,
                                 std::int32_t* finalPolygon, float radius, bool sweepCheck, Add&& add,
                                 const EdgeCache* cache) {
  r3dV point = flat(from), target = flat(goal);
  std::int32_t polygon = fromPolygon;
  if (!cache && queryTables()) cache = &queryTables()->edges();
  add(point, polygon, nullptr);
  // A walk visits each polygon at most once.
  for (std::uint32_t step = 0; step < vertexCount; ++step) {
    // crossPolygon overwrites polygon and point, but the sweep check and the link lookup below
    // need the values from before the step.
    std::int32_t left = polygon, adjacency;
    r3dV before = point;
    if (!crossPolygon(&polygon, &point, target, &adjacency, cache)) return false;
    if (sweepCheck && polygonBlockedBySweep(left, before, point, radius)) return false;
    if (adjacency == -1) {
      add(point, polygon, nullptr);
      if (finalPolygon) *finalPolygon = polygon;
      return true;
    }
    add(point, polygon, linkOf(vertices[left].adjacency[adjacency].edge).obstacle);
  }
  // Reached when vertexCount steps have not led to the goal, so a walk that keeps going round
  // between polygons ends as a failure instead of looping forever.
  return false;
}

// Walks into path when given, overwriting it even when the walk fails.
bool NavigationGraph::walk(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t* finalPolygon,
                           float radius, bool sweepCheck, StraightPath* path, const EdgeCache* cache) {
  if (path) path->clear();
  return walkPoints(
      from, fromPolygon, goal, finalPolygon, radius, sweepCheck,
      [path](const r3dV& p, std::int32_t polygon, Obstacle* border) {
        if (path) path->addPoint(p, polygon, border);
      },
      cache);
}

// Unlike walk, leaves path as it was when the walk fails. A null path only tests the walk.
bool NavigationGraph::walkToward(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal,
                                 std::int32_t* finalPolygon, float radius, bool sweepCheck, StraightPath* path) {
  std::int32_t reached;
  if (!path) {
    if (!walk(from, fromPolygon, goal, &reached, radius, sweepCheck, nullptr)) return false;
  } else {
    StraightPath scratch;
    if (!walk(from, fromPolygon, goal, &reached, radius, sweepCheck, &scratch)) return false;
    copyPath(scratch, path);
  }
  if (finalPolygon) *finalPolygon = reached;
  return true;
}

// Reaching the goal is not enough: the walk must also end in goalPolygon, or it counts as failed.
bool NavigationGraph::buildWalkPath(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal,
                                    std::int32_t goalPolygon, float radius, bool sweepCheck, StraightPath* path,
                                    const EdgeCache* cache) {
  std::int32_t reached;
  // A path of 300 points is not made for a walk only tested.
  if (!path) return walk(from, fromPolygon, goal, &reached, radius, sweepCheck, nullptr, cache) && reached == goalPolygon;
  StraightPath scratch;
  if (!walk(from, fromPolygon, goal, &reached, radius, sweepCheck, &scratch, cache)) return false;
  if (reached != goalPolygon) return false;
  copyPath(scratch, path);
  return true;
}

// Succeeds under the same conditions as buildWalkPath, but passes the points straight to a running
// length, so no path is stored. length is written only on success.
bool NavigationGraph::buildWalkLength(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal,
                                      std::int32_t goalPolygon, float radius, bool sweepCheck, float* length) {
  SnappedLength snapped(*this);
  std::int32_t reached;
  if (!walkPoints(from, fromPolygon, goal, &reached, radius, sweepCheck,
                  [&snapped](const r3dV& p, std::int32_t polygon, Obstacle*) { snapped.add(p, polygon); }) ||
      reached != goalPolygon)
    return false;
  *length = snapped.length();
  return true;
}

// path must not be null here, as the copy at the end writes through it without a test.
bool NavigationGraph::walkFromPoint(const r3dV& from, const r3dV& goal, float radius, bool sweepCheck,
                                    StraightPath* path) {
  std::int32_t polygon, reached;
  if (!findClosestPolygon(from, &polygon)) return false;
  StraightPath scratch;
  if (!walk(from, polygon, goal, &reached, radius, sweepCheck, &scratch)) return false;
  // The walk sweeps the stretches between points; the circle standing at the goal is tested
  // separately.
  if (sweepCheck && isBlocked(reached, goal, radius)) return false;
  copyPath(scratch, path);
  return true;
}

// True also when no polygon is found for from or when the walk cannot reach the goal, so true does
// not always mean that an obstacle is in the way.
bool NavigationGraph::isWalkBlocked(const r3dV& from, const r3dV& goal, float radius) {
  std::int32_t polygon, reached;
  if (!findClosestPolygon(from, &polygon) || isBlocked(polygon, from, radius)) return true;
  if (!walk(from, polygon, goal, &reached, radius, true, nullptr)) return true;
  return isBlocked(reached, goal, radius);
}

// A walk that succeeds holds at least its start and its goal, so leg.count - 2 is never below 0.
// When the walk fails, only from is appended.
void NavigationGraph::walkAppend(const PathPoint& from, const r3dV& goal, float radius, StraightPath* path) {
  StraightPath leg;
  if (!walk(from.position(), from.node, goal, nullptr, radius, false, &leg)) {
    path->addPoint(from);
    return;
  }
  path->addPoints(leg, 0, leg.count - 2);
}

// Walks every leg again with the sweep check, starting from the last point gathered. A next point
// with node -1 may be reached in whatever polygon the walk ends in; otherwise the walk must end in
// that node. out is written only after all legs have passed, so it may be the same object as path.
bool NavigationGraph::rewalkPath(const StraightPath& path, float radius, StraightPath* out) {
  if (path.count == 0) return false;
  StraightPath result, leg;
  result.addPoint(path.points[0]);
  for (std::int32_t i = 1; i < path.count; ++i) {
    const PathPoint& from = result.last();
    const PathPoint& next = path.points[i];
    // A walk starts in a polygon.
    if (from.node < 0 || static_cast<std::uint32_t>(from.node) >= vertexCount) return false;
    std::int32_t reached;
    bool walked = next.node == -1 ? walk(from.position(), from.node, next.position(), &reached, radius, true, &leg)
                                  : walk(from.position(), from.node, next.position(), &reached, radius, true, &leg) &&
                                        reached == next.node;
    if (!walked || isBlocked(reached, next.position(), radius)) return false;
    // The leg's first point is already the last one of result, so it is skipped: a leg of 4 points
    // adds 3.
    result.addPoints(leg, 1, leg.count - 1);
  }
  copyPath(result, out);
  return true;
}

// Casts the circle against the collision sets of one polygon, then projects the point kept in
// nearest onto the polygon before merging it into hit. The result says whether this polygon gave a
// hit, not whether hit changed.
bool NavigationGraph::sweepHit(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius, SweepHit* hit) {
  SweepHit nearest;
  auto cast = [&](CollisionSet& set) {
    float d;
    r3dV at, normal;
    if (set.castSegment(from, to, radius, &d, &at, &normal)) nearest.record(d, at, normal);
  };
  anySet(polygon, false, [&](CollisionSet& set, Obstacle*) {
    cast(set);
    return false;
  });
  if (!nearest.hit) return false;
  projectOntoPolygon(nearest.point, polygon, &nearest.point);
  hit->merge(nearest);
  return true;
}

// Gathers hits from the polygons that the search around the end circle reaches. It runs on the
// graph's own pathFinder and so shares its state with other searches there.
bool NavigationGraph::sweepFlood(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius,
                                 SweepHit* hit) {
  SweepHit nearest;
  pathFinder.runSweep(*this, polygon, Circle{to, radius},
                      [&](std::int32_t reached) { sweepHit(reached, from, to, radius, &nearest); });
  if (!nearest.hit) return false;
  hit->merge(nearest);
  return true;
}

// Follows the segment from polygon to polygon and stops at the first one that gives a hit. Each
// sweepHit gets the whole segment from start to end, not just the part inside the polygon. Leaving
// the walkable area without a hit gives false.
bool NavigationGraph::raycast(const r3dV& from, std::int32_t polygon, const r3dV& to, float radius, SweepHit* hit) {
  r3dV start = flat(from), end = flat(to), point = start;
  for (std::uint32_t step = 0; step < vertexCount; ++step) {
    if (sweepHit(polygon, start, end, radius, hit)) return true;
    std::int32_t next = polygon, adjacency;
    if (!crossPolygon(&next, &point, end, &adjacency)) return false;
    if (adjacency == -1) break;
    polygon = next;
  }
  // With no hit along the way, obstacles near the end may still be listed only in polygons that
  // the centre line never crossed, so these are searched too.
  return sweepFlood(polygon, start, end, radius, hit);
}

// False stands both for no hit and for a start without a polygon.
bool NavigationGraph::raycastFromPoint(const r3dV& from, const r3dV& to, float radius, SweepHit* hit) {
  std::int32_t polygon;
  if (!findClosestPolygon(from, &polygon)) return false;
  return raycast(from, polygon, to, radius, hit);
}

}  // namespace nav::navgrh
