/*
 * Turns a source's points and polygons into a graph that can be queried, and hangs obstacles on
 * it. buildFromSource checks the corner counts and makes a half-edge mesh; build then fills
 * points, polygons, grid, links and walls, each stage reading what earlier ones stored, and stops
 * at the first failure. Polygon numbers tie the stages together: mesh face p is taken to be graph
 * vertex p. Obstacles are placed by separate calls, either on the nearest link or in the polygons
 * they cover.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "math/r3d/box.h"
#include "math/r3d/contact.h"
#include "math/r3d/distance.h"
#include "math/r3d/polygon.h"
#include "nav/navgrh/border_corners.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/navgrh/navigation_source.h"

// The build of the navigation graph by the level tools: polygons, grid,
// links and border walls from a source and its mesh, and the placement of
// obstacles. The game loads built graphs and runs none of this.
namespace nav::navgrh {

namespace {

constexpr float kFar = 2000000.0f;
// Two unit vectors whose sum is shorter than this make a straight corner. Off straight by a small
// angle t the sum is about t radians long, so 0.001 is roughly 0.06 degrees.
constexpr float kStraightCorner = 0.001f;
// Planes a wall part of the build holds at most.
constexpr std::uint32_t kWallPlanes = 7;
// A cell size this small against the bounds is a mistake in the source.
constexpr float kMostCells = 16777216.0f;

r3dV unitXZ(const r3dV& v) {
  float length = std::sqrt(v.x * v.x + v.z * v.z);
  return length == 0 ? r3dV{0, 0, 0} : r3dV{v.x / length, 0, v.z / length};
}

}  // namespace

// Bisector at c, from the sum of the unit vectors towards p and q. With c at the origin, p at (1,
// 0, 0) and q at (0, 0, 1) the result is about (0.71, 0, 0.71). Swapping p and q matters only at a
// straight corner.
void NavigationGraph::cornerDirection(const r3dV& c, const r3dV& p, const r3dV& q, r3dV* out) {
  r3dV u = unitXZ(r3dV{p.x - c.x, 0, p.z - c.z});
  r3dV v = unitXZ(r3dV{q.x - c.x, 0, q.z - c.z});
  r3dV sum{u.x + v.x, 0, u.z + v.z};
  // Opposite vectors nearly cancel, and normalizing the rest would magnify rounding errors. The
  // direction to p turned by a quarter is used instead: (1, 0, 0) gives (0, 0, 1).
  if (std::sqrt(sum.x * sum.x + sum.z * sum.z) < kStraightCorner) {
    *out = r3dV{-u.z, 0, u.x};
    return;
  }
  *out = unitXZ(sum);
}

bool NavigationGraph::buildFromSource(const NavigationSource& source, float cellSizeX, float cellSizeZ) {
  std::int32_t n = source.polygonCount();
  if (n < 0) return false;
  std::vector<std::int32_t> counts(static_cast<std::size_t>(n)), indices;
  for (std::int32_t p = 0; p < n; ++p) {
    std::int32_t corners = source.cornerCount(p);
    // The edge-plane sets of the queries hold 50 corners.
    if (corners < 3 || corners > static_cast<std::int32_t>(Polygon::kMaxCorners)) return false;
    counts[static_cast<std::size_t>(p)] = corners;
    for (std::int32_t k = 0; k < corners; ++k) indices.push_back(source.cornerIndex(p, k));
  }
  PolygonMesh mesh;
  if (!mesh.buildFromPolygons(source.pointCount(), n, counts.data(), static_cast<std::int32_t>(indices.size()),
                              indices.data()))
    return false;
  return build(source, mesh, cellSizeX, cellSizeZ);
}

// The order matters: polygons check their corners against the stored points, the grid boxes
// polygon rings, and walls go into the collision sets that buildPolygons reserved. The graph
// should start empty, as points are appended, and each polygon needs at least three corners. A
// failure leaves the earlier stages' results in place.
bool NavigationGraph::build(const NavigationSource& source, const PolygonMesh& mesh, float cellSizeX,
                            float cellSizeZ) {
  return buildPoints(source) && buildPolygons(source) && buildGrid(source, cellSizeX, cellSizeZ) &&
         buildLinks(source, mesh) && growForTemporaries(0, 0) && buildWalls(mesh) && addBorderObstacleWalls();
}

bool NavigationGraph::buildPoints(const NavigationSource& source) {
  std::int32_t n = source.pointCount();
  if (n < 0 || !points.reserve(static_cast<std::uint32_t>(n))) return false;
  for (std::int32_t i = 0; i < n; ++i) points.push(source.point(i));
  return true;
}

bool NavigationGraph::buildPolygons(const NavigationSource& source) {
  std::int32_t n = source.polygonCount();
  if (!reserveVertices(static_cast<std::uint32_t>(n))) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t v = addVertex(Polygon{});
    if (v < 0) continue;
    Polygon& polygon = vertices[v].value;
    auto corners = static_cast<std::uint32_t>(source.cornerCount(i));
    // Room for one part per corner. A wall part takes four planes when neither end turns, five
    // when one does and six when both do; a fan part takes five.
    if (!polygon.corners.reserve(corners) || !polygon.collision.reserve(corners, kWallPlanes)) return false;
    for (std::uint32_t k = 0; k < corners; ++k) {
      std::int32_t index = source.cornerIndex(i, static_cast<std::int32_t>(k));
      if (index < 0 || index >= static_cast<std::int32_t>(points.count)) return false;
      polygon.corners.push(index);
    }
    r3dPOLY first{};
    first.count = 3;
    for (int k = 0; k < 3; ++k) first.v[k] = points[static_cast<std::uint32_t>(polygon.corners[static_cast<std::uint32_t>(k)])];
    r3dPolygonNormal(&first, &polygon.normal);
  }
  return true;
}

bool NavigationGraph::buildGrid(const NavigationSource& source, float cellSizeX, float cellSizeZ) {
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(cellSizeX > 0) || !(cellSizeZ > 0)) return false;
  source.bounds(&grid.min, &grid.max);
  grid.cellSizeX = cellSizeX;
  grid.cellSizeZ = cellSizeZ;
  // The extra cell takes the remainder and the far edge: an extent of 100 with cells of 30 gives
  // floor(3.33) + 1 = 4 columns, an extent of 90 also 4, and a zero extent 1.
  float columns = std::floor((grid.max.x - grid.min.x) / cellSizeX) + 1;
  float rows = std::floor((grid.max.z - grid.min.z) / cellSizeZ) + 1;
  // Tested while still float, since casting NaN or a huge value to an integer is undefined. The
  // cap also keeps the integer product below within 32 bits.
  if (!(columns >= 1 && rows >= 1 && columns * rows <= kMostCells)) return false;
  grid.columns = static_cast<std::int32_t>(columns);
  grid.rows = static_cast<std::int32_t>(rows);
  auto cells = static_cast<std::uint32_t>(grid.columns * grid.rows);
  if (!grid.cells.reserve(cells)) return false;
  std::vector<r3dBBOX> boxes(vertexCount);
  PolygonVertices ring;
  for (std::uint32_t p = 0; p < vertexCount; ++p) {
    getPolygonVertices(static_cast<std::int32_t>(p), &ring);
    r3dBoxOfPoints(ring.points, ring.count, &boxes[p]);
  }
  for (std::uint32_t c = 0; c < cells; ++c) {
    grid.cells.push(Voxel{});
    Voxel& cell = grid.cells[c];
    if (!cell.polygons.reserve(vertexCount)) return false;
    r3dBBOX box;
    // Cells are numbered row by row, as cellOf computes them: with 4 columns, cell 6 is column 2
    // of row 1. In height a cell spans the whole bounds, so floors above each other share it.
    box.min = {grid.min.x + static_cast<float>(c % static_cast<std::uint32_t>(grid.columns)) * cellSizeX, grid.min.y,
               grid.min.z + static_cast<float>(c / static_cast<std::uint32_t>(grid.columns)) * cellSizeZ};
    box.max = {box.min.x + cellSizeX, grid.max.y, box.min.z + cellSizeZ};
    // Touching counts: a strict overlap lists nothing on a flat level (both
    // boxes of no height) nor a polygon for a point on a cell's edge.
    for (std::uint32_t p = 0; p < vertexCount; ++p)
      if (r3dBoxesTouch(&boxes[p], &box)) cell.polygons.push(p);
  }
  return true;
}

// Each half-edge with a twin yields a link from its own polygon to the twin's, so two squares
// sharing a side get two links. A polygon has at most one link per corner, which is why the
// largest corner count sets the room.
bool NavigationGraph::buildLinks(const NavigationSource& source, const PolygonMesh& mesh) {
  std::int32_t m = 0;
  for (std::int32_t p = 0; p < source.polygonCount(); ++p) m = std::max(m, source.cornerCount(p));
  auto room = static_cast<std::uint32_t>(m);
  if (!reserveEdges(vertexCount * room)) return false;
  for (std::uint32_t p = 0; p < vertexCount; ++p)
    if (!reserveAdjacency(p, room)) return false;
  for (std::uint32_t p = 0; p < vertexCount && static_cast<std::int32_t>(p) < mesh.faceCount; ++p) {
    std::int32_t loop = mesh.faceLoops[p];
    std::int32_t first = loop == -1 ? -1 : mesh.loops[loop].firstHalfEdge;
    if (first == -1) continue;
    std::int32_t h = first;
    do {
      const PolygonMesh::HalfEdge& e = mesh.halfEdges[h];
      if (e.twin != -1) {
        DirectLink link;
        link.edge = {e.vertex, e.endVertex};
        // A full array skips the border; the polygon then ends there.
        addEdge(static_cast<std::int32_t>(p), mesh.faceOfHalfEdge(e.twin), link, false);
      }
      h = e.next;
    } while (h != first);
  }
  return true;
}

// The planes of one border half-edge's wall, from A to B, with S before A
// and F after B along the border.
struct NavigationGraph::BorderEdge {
  r3dV s, a, b, f;
  // The turning flag is kept with the half-edge that ends at the corner, so turnsAtB is the edge's
  // own and turnsAtA comes from its predecessor.
  bool turnsAtA, turnsAtB;
};

// Builds one part for the wall A-B. An end that turns adds the neighbouring wall's plane and one
// on the corner's bisector; an end that runs straight on gets an end plane instead. Both corner
// calls pass the point further along the border first, so nearly straight corners get their
// direction on the same side.
void NavigationGraph::addWallPart(std::int32_t polygon, const BorderEdge& e) {
  CollisionSet& set = vertices[polygon].value.collision;
  using P = CollisionSet;
  auto corner = [](const r3dV& c, const r3dV& next, const r3dV& previous) {
    r3dV d;
    cornerDirection(c, next, previous, &d);
    return P::makePlane(c, r3dV{-d.x, 0, -d.z}, false);
  };
  set.addPart();
  if (e.turnsAtA) {
    set.addPlane(P::makeSegmentPlane(e.a, e.s));
    set.addPlane(corner(e.a, e.b, e.s));
  } else {
    set.addPlane(P::makeEndPlane(e.b, e.a));
  }
  // This condition and the last one below are complements, so the fixed plane is added exactly
  // once; only its place in the order of adding differs.
  if (!e.turnsAtA && e.turnsAtB) set.addPlane(P::makeFixedSegmentPlane(e.a, e.b));
  set.addPlane(P::makeSegmentPlane(e.b, e.a));
  if (e.turnsAtB) {
    set.addPlane(corner(e.b, e.f, e.a));
    set.addPlane(P::makeSegmentPlane(e.f, e.b));
  } else {
    set.addPlane(P::makeEndPlane(e.a, e.b));
  }
  if (e.turnsAtA || !e.turnsAtB) set.addPlane(P::makeFixedSegmentPlane(e.a, e.b));
  set.sortPlanes();
}

// For a polygon that meets the border at B without having either wall as its own side. The part
// holds the planes of A-B and B-F with the bisector between them, and two fixed planes along the
// polygon's own sides at B.
void NavigationGraph::addFanPart(std::int32_t polygon, const BorderEdge& e, const r3dV& leaving,
                                 const r3dV& arriving) {
  CollisionSet& set = vertices[polygon].value.collision;
  using P = CollisionSet;
  r3dV d;
  cornerDirection(e.b, e.f, e.a, &d);
  set.addPart();
  set.addPlane(P::makeSegmentPlane(e.b, e.a));
  set.addPlane(P::makePlane(e.b, r3dV{-d.x, 0, -d.z}, false));
  set.addPlane(P::makeSegmentPlane(e.f, e.b));
  set.addPlane(P::makeFixedSegmentPlane(e.b, leaving));
  set.addPlane(P::makeFixedSegmentPlane(arriving, e.b));
  set.sortPlanes();
}

bool NavigationGraph::buildWalls(const PolygonMesh& mesh) {
  BorderCorners corners(mesh, points);
  auto at = [&](std::int32_t v) { return points[static_cast<std::uint32_t>(v)]; };
  auto edgeOf = [&](std::int32_t h) {
    const PolygonMesh::HalfEdge& e = mesh.halfEdges[h];
    const BorderCorners::Entry& c = corners[h];
    return BorderEdge{at(mesh.halfEdges[c.previous].vertex), at(e.vertex), at(e.endVertex),
                      at(mesh.halfEdges[c.next].endVertex), corners[c.previous].turning, c.turning};
  };
  // The visited marks are shared with the inner walk, so each border half-edge belongs to one loop
  // only. The walk ends at its own marked start, or where the border does not go on.
  for (std::int32_t start = 0; start < mesh.halfEdgeCount; ++start) {
    if (!corners[start].exists || corners[start].visited) continue;
    std::vector<std::int32_t> loop;
    for (std::int32_t h = start; h != -1 && corners[h].exists && !corners[h].visited; h = corners[h].next) {
      corners[h].visited = true;
      loop.push_back(h);
      std::int32_t face = mesh.faceOfHalfEdge(h);
      if (face >= 0 && face < static_cast<std::int32_t>(vertexCount)) addWallPart(face, edgeOf(h));
    }
    for (std::int32_t h : loop) {
      if (!corners[h].turning) continue;
      std::vector<std::int32_t> fan = corners.fanAtEnd(h);
      // Between the next border half-edge's polygon and h's own.
      for (std::size_t k = 1; k + 1 < fan.size(); ++k) {
        const PolygonMesh::HalfEdge& x = mesh.halfEdges[fan[k]];
        std::int32_t face = mesh.faceOfHalfEdge(fan[k]);
        if (face >= 0 && face < static_cast<std::int32_t>(vertexCount))
          addFanPart(face, edgeOf(h), at(x.endVertex), at(mesh.halfEdges[x.prev].vertex));
      }
    }
  }
  return true;
}

// Call it once the polygons' storage is reserved and before adding obstacles. Each polygon gets
// room for the full number of avoidable obstacles, as one may lie in any number of polygons.
// Unused vertex slots are reserved too.
bool NavigationGraph::reserveObstacles(std::uint32_t avoidable, std::uint32_t unavoidable) {
  if (!polygonObstacles.reserve(avoidable) || !borderObstacles.reserve(unavoidable)) return false;
  for (std::uint32_t p = 0; p < vertexCapacity; ++p)
    if (!vertices[p].value.obstacles.reserve(avoidable)) return false;
  return true;
}

namespace {

bool listed(const Vector<Ptr<Obstacle>>& list, const Obstacle* o) {
  return std::any_of(list.begin(), list.end(), [o](const Ptr<Obstacle>& p) { return p.get() == o; });
}

// Lists o unless it is there already; false when the list is full.
bool join(Vector<Ptr<Obstacle>>* list, Obstacle* o) { return listed(*list, o) || list->push(Ptr<Obstacle>{o}); }

}  // namespace

// Puts the obstacle on the border of its polygon nearest to its position, marking the link out and
// the neighbour's link back. A polygon without links still lists the obstacle and succeeds, but no
// border carries it.
bool NavigationGraph::addBorderObstacle(UnavoidableObstacle* obstacle, float radius) {
  if (!obstacle->attach(*this, radius) || !join(&borderObstacles, obstacle)) return false;
  _Vertex& polygon = vertices[obstacle->polygon];
  float best = kFar;
  std::int32_t nearest = -1;
  for (std::int32_t k = 0; k < polygon.adjacencyCount; ++k) {
    const DirectLink& link = linkOf(polygon.adjacency[k].edge);
    const r3dV& a = points[static_cast<std::uint32_t>(link.edge.point0)];
    const r3dV& b = points[static_cast<std::uint32_t>(link.edge.point1)];
    float d = r3dPointSegDistanceOnly(&obstacle->position, &a, &b);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  if (nearest < 0) return true;
  const _AdjVertex& entry = polygon.adjacency[nearest];
  linkOf(entry.edge).obstacle = obstacle;
  const _Vertex& neighbour = vertices[entry.vertex];
  for (std::int32_t k = 0; k < neighbour.adjacencyCount; ++k) {
    if (neighbour.adjacency[k].vertex != obstacle->polygon) continue;
    linkOf(neighbour.adjacency[k].edge).obstacle = obstacle;
    break;
  }
  return true;
}

// Works from the links that addBorderObstacle marked. One link per obstacle is enough, as the part
// holds the border's plane in both directions.
bool NavigationGraph::addBorderObstacleWalls() {
  for (const Ptr<Obstacle>& listedObstacle : borderObstacles) {
    auto* obstacle = static_cast<UnavoidableObstacle*>(listedObstacle.get());
    for (std::uint32_t e = 0; e < edgeCount; ++e) {
      const DirectLink& link = linkOf(static_cast<std::int32_t>(e));
      if (link.obstacle != obstacle) continue;
      CollisionSet& set = obstacle->collisionSet;
      if (!set.parts.items && !set.reserve(1, 2)) return false;
      const r3dV& a = points[static_cast<std::uint32_t>(link.edge.point0)];
      const r3dV& b = points[static_cast<std::uint32_t>(link.edge.point1)];
      // Emptied first so that a repeated call replaces the part instead of adding another.
      set.parts.count = 0;
      set.addPart();
      set.addPlane(CollisionSet::makeSegmentPlane(a, b));
      set.addPlane(CollisionSet::makeSegmentPlane(b, a));
      set.sortPlanes();
      break;
    }
  }
  return true;
}

// Lists the obstacle in the polygons it names itself, then in those whose edges its collision set
// blocks. place skips repeats, so a polygon found both ways has it once.
bool NavigationGraph::addPolygonObstacle(AvoidableObstacle* obstacle, float radius) {
  if (!obstacle->attach(*this, radius) || !join(&polygonObstacles, obstacle)) return false;
  auto place = [&](std::uint32_t p) {
    Vector<Ptr<Obstacle>>& list = vertices[p].value.obstacles;
    if (!listed(list, obstacle)) list.push(Ptr<Obstacle>{obstacle});
  };
  for (std::int32_t p : obstacle->polygons)
    if (p >= 0 && static_cast<std::uint32_t>(p) < vertexCount) place(static_cast<std::uint32_t>(p));
  PolygonVertices ring;
  for (std::uint32_t p = 0; p < vertexCount; ++p) {
    getPolygonVertices(static_cast<std::int32_t>(p), &ring);
    bool blocksAnEdge = false;
    for (std::int32_t k = 0; k < ring.count && !blocksAnEdge; ++k)
      blocksAnEdge = obstacle->collisionSet.isSegmentBlocked(ring.points[k], ring.points[(k + 1) % ring.count], 0);
    if (!blocksAnEdge) continue;
    // Blocking an edge is not enough: the smallest height gap between an outline point and the
    // polygon must also be within radius plus half the height. Radius 0.5 and height 2 allow 1.5.
    // Without any contact the gap stays kFar and the polygon is left out.
    float nearest = kFar;
    for (const r3dV& q : obstacle->outline) {
      float d;
      r3dV closest;
      if (!r3dSphereRingContact(&q, ring.count, ring.points, &vertices[p].value.normal, 1, kFar, &d, &closest,
                                nullptr))
        continue;
      nearest = std::min(nearest, std::fabs(q.y - closest.y));
    }
    if (nearest <= radius + obstacle->height * 0.5f) place(p);
  }
  return true;
}

}  // namespace nav::navgrh
