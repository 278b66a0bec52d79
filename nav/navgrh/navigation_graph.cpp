/*
 * Answers queries on a built graph: which polygon lies under a point, what blocks a circle or a
 * sweep, which borders a line crosses and where a blocked point can be moved. Point lookups go
 * from grid cell to candidate polygons to the nearest projection; blocking queries spread from a
 * start polygon through pathFinder and test the collision sets met on the way. QueryTables hold
 * precomputed copies that several queries use when attached, with the graph itself as the
 * fallback. They are a snapshot, so they must be built after the graph and again when it changes.
 */
#include "nav/navgrh/navigation_graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/r3d/contact.h"
#include "math/r3d/intersect.h"

namespace nav::navgrh {

namespace {

// Starting value of the nearest searches, which accept only smaller distances. It also serves as
// the limits of the line clip and to start the corner boxes inside out.
constexpr float kFar = 2000000.0f;
// findFreePoint keeps a placed point this far off the walls.
constexpr float kPlaceMargin = 0.05f;
const r3dV kUp{0, 1, 0};

float distance3(const r3dV& a, const r3dV& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// projectOntoPolygon with the polygon's plane from the tables.
void projectOntoGround(const NavigationGraph::QueryTables& tables, const r3dV& p, std::int32_t polygon, r3dV* out) {
  // The point moves only vertically, so x and z stay. When the tables have no ground for the
  // polygon, out keeps p.
  const r3dV *on, *normal;
  *out = p;
  if (tables.ground(polygon, &on, &normal)) r3dLinePlane(&p, &kUp, on, normal, out, nullptr);
}

float distanceXZ(const r3dV& a, const r3dV& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// A search over several polygons meets the same obstacle again in each one that lists it, so
// repeats are dropped here by address.
void addOnce(Vector<Ptr<Obstacle>>* list, Obstacle* o) {
  for (const Ptr<Obstacle>& p : *list)
    if (p.get() == o) return;
  list->push(Ptr<Obstacle>{o});
}

// A column or row of the grid, the quotient clamped before it becomes an integer.
std::int32_t gridIndex(float offset, float cellSize, std::int32_t cells) {
  // Offset 25 with cells of 10 gives 2; with 10 cells, an offset of 100 gives 10 and is clamped to
  // 9, so the far edge belongs to the last cell. NaN fails the first comparison and gives 0.
  float q = offset / cellSize;
  float top = static_cast<float>(cells - 1);
  q = q > 0 ? (q < top ? q : top) : 0;
  return static_cast<std::int32_t>(q);
}

// The tables attached to graphs, main thread only; few graphs have any.
struct Attached {
  const NavigationGraph* graph;
  // The vertex block and count at the time of attaching. queryTables compares them with the
  // graph's present ones to notice that polygons were added or moved in memory.
  const void* polygons;
  std::uint32_t count;
  const NavigationGraph::QueryTables* tables;
};
std::vector<Attached>& attachedTables() {
  // Never destroyed: graphs that static objects own may ask on the way out.
  static auto* list = new std::vector<Attached>;
  return *list;
}

}  // namespace

// Copies what the queries read most into flat arrays indexed by polygon number, then works out
// which polygons hang together. Nothing here follows later changes to the graph.
NavigationGraph::QueryTables::QueryTables(const NavigationGraph& graph) : edges_(graph) {
  grounds_.reserve(graph.vertexCount);
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
    const Polygon& poly = graph.vertices[p].value;
    bool cornered = poly.corners.count != 0;
    grounds_.push_back(Ground{cornered ? graph.points[static_cast<std::uint32_t>(poly.corners[0])] : r3dV{},
                              poly.normal, cornered});
  }
  PolygonVertices ring;
  rings_.reserve(graph.vertexCount);
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
    graph.getPolygonVertices(static_cast<std::int32_t>(p), &ring);
    // The rings share one corner array, and first is the offset into it: after a ring of 4 corners
    // the next starts at 4. The box starts inside out, so the first corner sets all its sides.
    Ring r{static_cast<std::uint32_t>(corners_.size()), static_cast<std::uint32_t>(ring.count), kFar, -kFar, kFar,
           -kFar};
    for (std::int32_t i = 0; i < ring.count; ++i) {
      const r3dV& c = ring.points[i];
      corners_.push_back(c);
      r.minX = std::min(r.minX, c.x), r.maxX = std::max(r.maxX, c.x);
      r.minZ = std::min(r.minZ, c.z), r.maxZ = std::max(r.maxZ, c.z);
    }
    rings_.push_back(r);
  }
  // Components over the links taken either way; a polygon's neighbours are
  // pushed once each.
  constexpr std::uint32_t kNone = UINT32_MAX;
  component_.assign(graph.vertexCount, kNone);
  exact_ = true;
  std::vector<std::uint32_t> stack;
  // Links are stored only with the polygon they leave, so the reverse lists are needed to follow
  // them the other way and to check that each has a way back.
  std::vector<std::vector<std::uint32_t>> back(graph.vertexCount);
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
    const _Vertex& v = graph.vertices[p];
    for (std::int32_t k = 0; k < v.adjacencyCount; ++k) {
      auto q = static_cast<std::uint32_t>(v.adjacency[k].vertex);
      if (q >= graph.vertexCount) {
        exact_ = false;
        continue;
      }
      back[q].push_back(p);
      // An obstacle on a link may close it, so sharing a component no longer proves that a route
      // exists.
      if (graph.linkOf(v.adjacency[k].edge).obstacle) exact_ = false;
    }
  }
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
    // Every link must have its way back for a component to mean reachable.
    const _Vertex& v = graph.vertices[p];
    for (std::uint32_t from : back[p]) {
      bool returns = false;
      for (std::int32_t k = 0; k < v.adjacencyCount && !returns; ++k)
        returns = static_cast<std::uint32_t>(v.adjacency[k].vertex) == from;
      if (!returns) exact_ = false;
    }
  }
  // Each component takes the number of its lowest polygon. With links between 0 and 1 and between
  // 2 and 3 the numbers are 0, 0, 2, 2. A polygon is marked when pushed, not when popped, which
  // keeps it from being on the stack twice.
  for (std::uint32_t seed = 0; seed < graph.vertexCount; ++seed) {
    if (component_[seed] != kNone) continue;
    component_[seed] = seed;
    stack.push_back(seed);
    while (!stack.empty()) {
      std::uint32_t p = stack.back();
      stack.pop_back();
      auto visit = [&](std::uint32_t q) {
        if (component_[q] != kNone) return;
        component_[q] = seed;
        stack.push_back(q);
      };
      const _Vertex& v = graph.vertices[p];
      for (std::int32_t k = 0; k < v.adjacencyCount; ++k) {
        auto q = static_cast<std::uint32_t>(v.adjacency[k].vertex);
        if (q < graph.vertexCount) visit(q);
      }
      for (std::uint32_t q : back[p]) visit(q);
    }
  }
}

// Drops the tables from whatever graph still uses them, so queryTables cannot hand out a dangling
// pointer.
NavigationGraph::QueryTables::~QueryTables() {
  std::erase_if(attachedTables(), [this](const Attached& a) { return a.tables == this; });
}

// Gives 1 for connected, 0 for not and -1 for unknown. Different components are a certain no,
// because links were followed both ways in building them; the same component is a yes only when
// exact_ held. A negative index turns huge in the cast and fails the range check.
int NavigationGraph::QueryTables::connected(std::int32_t from, std::int32_t to) const {
  auto a = static_cast<std::size_t>(from), b = static_cast<std::size_t>(to);
  if (a >= component_.size() || b >= component_.size()) return -1;
  if (component_[a] != component_[b]) return 0;
  return exact_ ? 1 : -1;
}

bool NavigationGraph::QueryTables::circleTouches(std::int32_t polygon, const r3dV& centre, float radius) const {
  const Ring& r = rings_[static_cast<std::size_t>(polygon)];
  // The ring test's rounding is far below this margin, so a circle this far
  // off the box touches no corner and no edge in that test either.
  float reach = std::fabs(radius) * 1.001f + 0.001f + 1e-5f * (std::fabs(centre.x) + std::fabs(centre.z));
  // A cheap box test ahead of the ring test. Radius 1 at x 100, z 200 gives a reach of 1.001 +
  // 0.001 + 0.003 = 1.005. An empty ring has no usable box and goes straight to the full test.
  if (r.count > 0 && (centre.x < r.minX - reach || centre.x > r.maxX + reach || centre.z < r.minZ - reach ||
                      centre.z > r.maxZ + reach))
    return false;
  return r3dCircleTouchesRingXZ(&centre, radius, static_cast<int>(r.count), corners_.data() + r.first) != 0;
}

// Any earlier entry goes first, so a graph has one at most; null just detaches. The tables stay
// the caller's and are not copied.
void NavigationGraph::attachQueryTables(const QueryTables* tables) const {
  std::vector<Attached>& list = attachedTables();
  std::erase_if(list, [this](const Attached& a) { return a.graph == this; });
  if (tables) list.push_back(Attached{this, vertices, vertexCount, tables});
}

const NavigationGraph::QueryTables* NavigationGraph::queryTables() const {
  // Stale tables count as none, and callers then compute from the graph. Only a changed vertex
  // block or count is noticed: after editing points, links or corners in place, the tables must be
  // built anew.
  for (const Attached& a : attachedTables())
    if (a.graph == this) return a.polygons == vertices && a.count == vertexCount ? a.tables : nullptr;
  return nullptr;
}

NavigationGraph::~NavigationGraph() {
  // Done first so that another graph later created at this address does not find the old entry.
  attachQueryTables(nullptr);
  for (Vector<Ptr<Obstacle>>* list : {&polygonObstacles, &borderObstacles}) {
    // The two graph-wide lists own the obstacles, so each must be on the heap and stand in one
    // list only. The polygons' lists merely refer to them and are freed without deleting.
    for (Ptr<Obstacle>& p : *list) delete p.get();
    list->freeItems();
  }
  for (Voxel& cell : grid.cells) cell.polygons.freeItems();
  grid.cells.freeItems();
  points.freeItems();
  // Runs to the capacity, not the count, because reserveObstacles gives unused slots storage as
  // well.
  for (std::uint32_t i = 0; vertices && i < vertexCapacity; ++i) {
    Polygon& p = vertices[i].value;
    p.corners.freeItems();
    p.obstacles.freeItems();
    p.visibleVertices.freeItems();
    p.collision.freeStorage();
  }
}

void NavigationGraph::getPolygonVertices(std::int32_t polygon, PolygonVertices* out) const {
  const Vector<std::int32_t>& corners = vertices[polygon].value.corners;
  out->count = static_cast<std::int32_t>(std::min(corners.count, Polygon::kMaxCorners));
  for (std::int32_t i = 0; i < out->count; ++i) out->points[i] = points[static_cast<std::uint32_t>(corners[i])];
}

// Edge i runs from corner i - 1 to corner i, the first closing the ring: for 4 corners 3-0, 0-1,
// 1-2, 2-3. The point numbers go along so that crossedBorders can name the border it hit.
void NavigationGraph::getPolygonEdges(std::int32_t polygon, EdgePlaneSet* out) const {
  const Vector<std::int32_t>& corners = vertices[polygon].value.corners;
  auto n = static_cast<std::int32_t>(std::min(corners.count, Polygon::kMaxCorners));
  out->count = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t prev = corners[static_cast<std::uint32_t>(i == 0 ? n - 1 : i - 1)];
    std::int32_t cur = corners[static_cast<std::uint32_t>(i)];
    out->addEdge(points[static_cast<std::uint32_t>(prev)], points[static_cast<std::uint32_t>(cur)], prev, cur);
  }
}

// Projects vertically onto the polygon's unbounded plane, so the result may lie outside the
// polygon; callers that care test the edges first.
void NavigationGraph::projectOntoPolygon(const r3dV& p, std::int32_t polygon, r3dV* out) const {
  if (const QueryTables* tables = queryTables()) {
    projectOntoGround(*tables, p, polygon, out);
    return;
  }
  const Polygon& poly = vertices[polygon].value;
  *out = p;
  if (poly.corners.count == 0) return;
  const r3dV& on = points[static_cast<std::uint32_t>(poly.corners[0])];
  r3dLinePlane(&p, &kUp, &on, &poly.normal, out, nullptr);
}

// Height plays no part and the bounds are inclusive. The comparison is negated so that NaN
// coordinates end up outside as well.
std::int32_t NavigationGraph::cellOf(const r3dV& p) const {
  if (grid.columns <= 0 || grid.rows <= 0) return -1;
  if (!(p.x >= grid.min.x && p.x <= grid.max.x && p.z >= grid.min.z && p.z <= grid.max.z)) return -1;
  std::int32_t column = gridIndex(p.x - grid.min.x, grid.cellSizeX, grid.columns);
  std::int32_t row = gridIndex(p.z - grid.min.z, grid.cellSizeZ, grid.rows);
  return row * grid.columns + column;
}

// Among the cell's polygons whose edges contain p, takes the one with the smallest height
// difference, whether above or below. With floors at heights 0 and 4 and p at 3, the distances are
// 3 and 1 and the upper floor wins. On failure the outputs stay untouched.
bool NavigationGraph::findClosestPolygon(const r3dV& p, std::int32_t* polygon, r3dV* landed) const {
  std::int32_t cell = cellOf(p);
  if (cell < 0) return false;
  float best = kFar;
  std::int32_t found = -1;
  r3dV at{};
  EdgePlaneSet edges;
  const QueryTables* tables = queryTables();
  for (std::uint32_t candidate : grid.cells[static_cast<std::uint32_t>(cell)].polygons) {
    auto index = static_cast<std::int32_t>(candidate);
    if (tables) {
      if (!tables->edges().edges(index).contains(p)) continue;
    } else {
      getPolygonEdges(index, &edges);
      if (!edges.contains(p)) continue;
    }
    r3dV projected;
    projectOntoPolygon(p, index, &projected);
    float d = distance3(p, projected);
    if (d < best) {
      best = d;
      found = index;
      at = projected;
    }
  }
  if (found < 0) return false;
  *polygon = found;
  if (landed) *landed = at;
  return true;
}

bool NavigationGraph::findClosestPolygon(const r3dV& p, std::int32_t* polygon) const {
  return findClosestPolygon(p, polygon, nullptr);
}

// The step is direction times distance, so distance is a length only when direction is a unit
// vector.
bool NavigationGraph::findClosestPolygonFrom(const r3dV& p, const r3dV& direction, float distance, r3dV* out,
                                             std::int32_t* polygon) const {
  r3dV at{p.x + direction.x * distance, p.y + direction.y * distance, p.z + direction.z * distance};
  return findClosestPolygon(at, polygon, out);
}

// A polygon straight above or below p wins outright; only without one are the cells around p
// searched. The square of half-width radius must have both its extreme corners inside the bounds,
// otherwise the answer is false.
bool NavigationGraph::findPolygonNear(const r3dV& p, float radius, r3dV* out, std::int32_t* polygon) const {
  if (findClosestPolygon(p, polygon, out)) return true;
  std::int32_t low = cellOf(r3dV{p.x - radius, p.y, p.z - radius});
  std::int32_t high = cellOf(r3dV{p.x + radius, p.y, p.z + radius});
  if (low < 0 || high < 0) return false;
  float best = kFar;
  std::int32_t found = -1;
  r3dV at{};
  PolygonVertices ring;
  // Cell numbers are split back into row and column: with 10 columns, low 12 and high 34 cover
  // rows 1 to 3 and columns 2 to 4. A polygon listed in several cells is tested again in each,
  // which does not change the result.
  for (std::int32_t row = low / grid.columns; row <= high / grid.columns; ++row) {
    for (std::int32_t column = low % grid.columns; column <= high % grid.columns; ++column) {
      const Voxel& cell = grid.cells[static_cast<std::uint32_t>(row * grid.columns + column)];
      for (std::uint32_t candidate : cell.polygons) {
        auto index = static_cast<std::int32_t>(candidate);
        getPolygonVertices(index, &ring);
        float d;
        r3dV closest;
        if (!r3dSphereRingContact(&p, ring.count, ring.points, &vertices[index].value.normal, 1, kFar, &d, &closest,
                                  nullptr))
          continue;
        // The radius limits the horizontal distance, while the choice among polygons goes by the
        // contact distance d.
        if (distanceXZ(closest, p) <= radius && d < best) {
          best = d;
          found = index;
          at = closest;
        }
      }
    }
  }
  if (found < 0) return false;
  *out = at;
  *polygon = found;
  return true;
}

// Tests each polygon instead of using the grid, so the cost grows with the level. The crossing
// nearest to p wins.
bool NavigationGraph::findPolygonAlong(const r3dV& p, const r3dV& q, std::int32_t* polygon, r3dV* hit) const {
  float best = kFar;
  std::int32_t found = -1;
  r3dV at{};
  PolygonVertices ring;
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    auto index = static_cast<std::int32_t>(i);
    getPolygonVertices(index, &ring);
    r3dV crossing;
    if (!r3dSegmentRingHit(&p, &q, ring.count, ring.points, &vertices[i].value.normal, &crossing)) continue;
    float d = distance3(p, crossing);
    if (d < best) {
      best = d;
      found = index;
      at = crossing;
    }
  }
  if (found < 0) return false;
  *polygon = found;
  *hit = at;
  return true;
}

void NavigationGraph::snapPathToPolygons(StraightPath* path) const {
  for (std::int32_t i = 0; i < path->count; ++i) {
    PathPoint& point = path->points[i];
    // Arc points name no polygon and keep their height.
    if (point.node < 0 || static_cast<std::uint32_t>(point.node) >= vertexCount) continue;
    r3dV on;
    projectOntoPolygon(point.position(), point.node, &on);
    point.x = on.x, point.y = on.y, point.z = on.z;
  }
  // The new heights change the distances between points, so the stored length has to be computed
  // again.
  path->computeLength();
}

// Gives the length snapPathToPolygons would arrive at, point by point and without storing a path.
// Points beyond the path's capacity are ignored, as a path could not hold them. The first point
// only sets the start: (0, 0, 0) then (3, 0, 4) makes 5.
void NavigationGraph::SnappedLength::add(const r3dV& position, std::int32_t polygon) {
  if (count_ >= StraightPath::kCapacity) return;
  r3dV on = position;
  if (polygon >= 0 && static_cast<std::uint32_t>(polygon) < graph_.vertexCount) {
    if (tables_) projectOntoGround(*tables_, position, polygon, &on);
    else graph_.projectOntoPolygon(position, polygon, &on);
  }
  // As StraightPath sums it: from the previous point to this one.
  if (count_++ > 0) {
    float dx = on.x - last_.x, dy = on.y - last_.y, dz = on.z - last_.z;
    length_ += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  last_ = on;
}

bool NavigationGraph::circleTouchesPolygon(std::int32_t polygon, const r3dV& centre, float radius) const {
  if (const QueryTables* tables = queryTables()) return tables->circleTouches(polygon, centre, radius);
  PolygonVertices ring;
  getPolygonVertices(polygon, &ring);
  return r3dCircleTouchesRingXZ(&centre, radius, ring.count, ring.points) != 0;
}

// A bit table with one row of 64-bit words per polygon, rounded up: 70 vertices take (70 + 63) /
// 64 = 2 words. It starts from what the polygons already list, so it agrees with the lists from
// the outset.
NavigationGraph::ListedVertices::ListedVertices(const NavigationGraph& graph, std::uint32_t vertices)
    : vertices_(vertices), words_((std::size_t{vertices} + 63) / 64), bits_(graph.vertexCount * words_, 0) {
  for (std::uint32_t p = 0; p < graph.vertexCount; ++p)
    for (std::uint32_t v : graph.vertices[p].value.visibleVertices) set(p, v);
}

void NavigationGraph::crossedBorders(std::int32_t polygon, const Crossing& crossing, CrossedBorders* out) const {
  EdgePlaneSet set;
  EdgePlaneSpan edges;
  if (crossing.planes) {
    edges = crossing.planes->edges(polygon);
  } else {
    getPolygonEdges(polygon, &set);
    edges = set.span();
  }
  std::int32_t enter = -1, leave = -1;
  // The limits reach far past both ends, so this clips the line through from and to, not just the
  // segment between them.
  unsigned found = edges.clip(crossing.from, crossing.to, -kFar, kFar, nullptr, &enter, nullptr, &leave);
  out->polygon = polygon;
  out->entered = (found & EdgePlaneSet::kEntered) != 0;
  out->left = (found & EdgePlaneSet::kLeft) != 0;
  // enter and leave are plane indices only when their flag is set; otherwise they are still -1 and
  // must not be used.
  if (out->entered) out->enter = DirectLink::Edge{edges.planes[enter].firstVertex, edges.planes[enter].secondVertex};
  if (out->left) out->leave = DirectLink::Edge{edges.planes[leave].firstVertex, edges.planes[leave].secondVertex};
}

bool NavigationGraph::lineCrossesBorder(std::int32_t polygon, const DirectLink& link, const Crossing& crossing) const {
  CrossedBorders borders;
  crossedBorders(polygon, crossing, &borders);
  return borders.crosses(link);
}

void NavigationGraph::listVisibleOnce(std::int32_t polygon, std::uint32_t v, ListedVertices* listed) {
  Vector<std::uint32_t>& list = vertices[polygon].value.visibleVertices;
  auto p = static_cast<std::uint32_t>(polygon);
  if (listed ? listed->has(p, v) : std::find(list.begin(), list.end(), v) != list.end()) return;
  // The bit is set only if the list really grew. A full list refuses the push, and a set bit would
  // then claim an entry that is not there.
  std::uint32_t before = list.count;
  list.push(v);
  if (listed && list.count != before) listed->set(p, v);
}

// A polygon between the two ends lists both vertices, while the polygon of one end lists only the
// vertex at the other.
void NavigationGraph::listCrossingVertices(std::int32_t polygon, const Crossing& crossing) {
  // Listed once: every link through the polygon lists its ends again, and
  // repeats would use up the room.
  if (polygon != crossing.fromPolygon)
    listVisibleOnce(polygon, static_cast<std::uint32_t>(crossing.fromVertex), crossing.listed);
  if (polygon != crossing.toPolygon)
    listVisibleOnce(polygon, static_cast<std::uint32_t>(crossing.toVertex), crossing.listed);
}

// The tables settle the question when they can; only an unknown answer costs a search.
bool NavigationGraph::polygonsConnected(std::int32_t from, std::int32_t to) {
  const QueryTables* tables = queryTables();
  int known = tables ? tables->connected(from, to) : -1;
  if (known >= 0) return known == 1;
  return pathFinder.runToTarget(*this, from, to, nullptr);
}

bool NavigationGraph::polygonBlockedByCircle(std::int32_t polygon, const r3dV& centre, float radius) {
  return anySet(polygon, false, [&](CollisionSet& set, Obstacle*) { return set.containsPoint(centre, radius); });
}

bool NavigationGraph::polygonBlockedBySweep(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius) {
  return anySet(polygon, false, [&](CollisionSet& set, Obstacle*) { return set.isSegmentBlocked(from, to, radius); });
}

bool NavigationGraph::isBlocked(std::int32_t polygon, const r3dV& p, float radius) {
  return pathFinder.runUntilFound(*this, polygon, Circle{p, radius});
}

// Returns whether walls block, which are the sets that come without an obstacle, and appends the
// blocking obstacles without repeats. The inner callback answers false even on a hit, because the
// aim is to gather them all.
bool NavigationGraph::blockersOf(std::int32_t polygon, const r3dV& p, float radius,
                                 std::vector<const Obstacle*>* obstacles) {
  bool walls = false;
  pathFinder.runFlood(*this, polygon, Circle{p, radius}, [&](std::int32_t reached) {
    anySet(reached, true, [&](CollisionSet& set, Obstacle* o) {
      if (!set.containsPoint(p, radius)) return false;
      if (!o) walls = true;
      else if (std::find(obstacles->begin(), obstacles->end(), o) == obstacles->end()) obstacles->push_back(o);
      return false;
    });
  });
  return walls;
}

// A point with no polygon under it counts as blocked. The order of the test also ensures that
// polygon is set before isBlocked reads it.
bool NavigationGraph::isPointBlocked(const r3dV& p, float radius) {
  std::int32_t polygon;
  return !findClosestPolygon(p, &polygon) || isBlocked(polygon, p, radius);
}

void NavigationGraph::collectCircleObstacles(std::int32_t polygon, const r3dV& centre, float radius,
                                             Vector<Ptr<Obstacle>>* list) {
  // Sets without an obstacle are the polygon's own walls and are skipped.
  anySet(polygon, true, [&](CollisionSet& set, Obstacle* o) {
    if (o && set.containsPoint(centre, radius)) addOnce(list, o);
    return false;
  });
}

void NavigationGraph::collectSegmentObstacles(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius,
                                              Vector<Ptr<Obstacle>>* list) {
  anySet(polygon, true, [&](CollisionSet& set, Obstacle* o) {
    if (o && set.isSegmentBlocked(from, to, radius)) addOnce(list, o);
    return false;
  });
}

void NavigationGraph::collectPolygonParts(std::int32_t polygon, const r3dV& p, float radius, float maxDistance,
                                          CollisionSet::PartList* list) {
  anySet(polygon, false, [&](CollisionSet& set, Obstacle*) {
    set.collectPartsNear(p, radius, maxDistance, list);
    return false;
  });
}

// Switches the first match only, looking through the avoidable obstacles before those on borders,
// so a shared name reaches just one of them.
bool NavigationGraph::setObstacle(const char* name, std::uint32_t active) {
  for (Vector<Ptr<Obstacle>>* list : {&polygonObstacles, &borderObstacles}) {
    for (Ptr<Obstacle>& o : *list) {
      // Obstacles without a name answer to none.
      if (!o->userData || !name || std::strcmp(o->userData, name) != 0) continue;
      o->setActive(active);
      return true;
    }
  }
  return false;
}

bool NavigationGraph::enableObstacle(const char* name) { return setObstacle(name, 1); }
bool NavigationGraph::disableObstacle(const char* name) { return setObstacle(name, 0); }

// Takes a free point only if it can be walked to from the origin, which keeps the search from
// settling on a spot behind a wall.
bool ClosestPointChecker::accept(const r3dV& point) {
  return graph_->walkToward(origin_, polygon_, point, nullptr, 0, false, nullptr);
}

// A free point is returned as given, without projection, so p should already lie on the polygon.
// Otherwise the collision parts within searchDistance are gathered, and findFreePoint looks for a
// spot that clears them and passes the checker. On failure the outputs stay untouched.
bool NavigationGraph::placePointInPolygon(std::int32_t polygon, const r3dV& p, float radius, float searchDistance,
                                          r3dV* out, std::int32_t* outPolygon) {
  if (!isBlocked(polygon, p, radius)) {
    *out = p;
    *outPolygon = polygon;
    return true;
  }
  CollisionSet::PartList parts;
  pathFinder.runFlood(*this, polygon, Circle{p, searchDistance}, [&](std::int32_t reached) {
    collectPolygonParts(reached, p, radius, searchDistance, &parts);
  });
  ClosestPointChecker checker(this, p, polygon);
  r3dV free;
  if (!parts.findFreePoint(p, radius, searchDistance, kPlaceMargin, &checker, &free)) return false;
  std::int32_t reached;
  // The walk is repeated to learn which polygon the new point lies in. The blocking test then
  // starts from there, since it may reach polygons that the flood around p did not.
  if (!walkToward(p, polygon, free, &reached, 0, false, nullptr) || isBlocked(reached, free, radius)) return false;
  projectOntoPolygon(free, reached, out);
  *outPolygon = reached;
  return true;
}

// Lands p on the nearest polygon first, so the search works at ground height and an unblocked
// point comes back already projected.
bool NavigationGraph::placePoint(const r3dV& p, float radius, float searchDistance, r3dV* out,
                                 std::int32_t* outPolygon) {
  std::int32_t polygon;
  r3dV landed;
  if (!findClosestPolygon(p, &polygon, &landed)) return false;
  return placePointInPolygon(polygon, landed, radius, searchDistance, out, outPolygon);
}

}  // namespace nav::navgrh
