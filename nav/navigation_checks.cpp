/*
 * Walks the navigation data and its two graphs, and gives the first broken rule as a text, or null
 * when there is none. One Walk object carries the state: the remaining budget, the counts that
 * later indices are compared with, and the byte ranges noted as read or written. The navigation
 * graph goes first, because visibility vertices are checked against its polygon and point counts.
 * Counts are compared with capacities before entries are visited. The noted ranges are compared
 * with each other last, when both lists are complete.
 */
#include "nav/navigation_checks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nav/navigation_data.h"

namespace nav {

namespace {

using navgrh::NavigationGraph;
using navgrh::Polygon;
using visgrh::VisibilityGraph;

// The bytes of one array or record the checks read. The queries write the
// graphs, their arrays and searches and the paths; those may share no byte
// with anything else the checks read, or a query would change what the
// checks passed (an open list over a vector's count).
struct Range {
  // end is the first byte after the range, so two ranges that merely touch do not overlap.
  std::uintptr_t begin;
  std::uintptr_t end;
};

// Serves a single run: the budget, the first problem and the noted ranges are not reset in
// between.
class Walk {
 public:
  explicit Walk(std::uint64_t budget) : budget_(budget) {}

  const char* run(const NavigationData& data);

 private:
  // count is 64 bits wide so that a 32-bit count times the entry size cannot wrap: 2^32 - 1
  // entries of 16 bytes make just under 2^36 bytes.
  template <typename T>
  void reads(const T* items, std::uint64_t count) {
    note(&read_, items, count * sizeof(T));
  }
  // Each array may be noted here only once per run, since apart would take a second note of it for
  // two arrays sharing bytes.
  template <typename T>
  void writes(const T* items, std::uint64_t count) {
    note(&written_, items, count * sizeof(T));
  }
  static void note(std::vector<Range>* list, const void* at, std::uint64_t bytes) {
    if (!at || bytes == 0) return;
    auto begin = reinterpret_cast<std::uintptr_t>(at);
    list->push_back(Range{begin, begin + static_cast<std::uintptr_t>(bytes)});
  }
  bool apart();

  // False with the reason kept; the first reason wins.
  bool fail(const char* why) {
    // Returning false lets a check end with a single return fail(...).
    if (!problem_) problem_ = why;
    return false;
  }
  bool spend(std::uint64_t entries) {
    // Compared before subtracting, because the unsigned budget would otherwise wrap to a huge
    // value.
    if (entries > budget_) return fail("more array entries than the section holds (arrays shared between records)");
    budget_ -= entries;
    return true;
  }
  // A vector's count; walked says whether its entries are visited too.
  template <typename T>
  bool counted(const Vector<T>& v, bool walked = true) {
    // The whole capacity is noted as read, not just the used entries. An empty vector still costs
    // 1, so long runs of empty vectors use up the budget too. A vector of 3 costs 4 when walked
    // and 1 when not.
    if (v.count > v.capacity) return fail("a vector count above its capacity");
    reads(v.items, v.capacity);
    return spend(walked ? 1 + std::uint64_t{v.count} : 1);
  }
  static bool inRange(std::int64_t index, std::int64_t low, std::uint64_t end) {
    // The index is cast to unsigned only when it is not negative. With low = -1 an index of -1
    // passes as "none", even if end is 0; with low = 0 it fails. An index equal to end fails.
    return index >= low && (index < 0 || static_cast<std::uint64_t>(index) < end);
  }

  template <typename G>
  bool graph(const G& g);
  template <typename P>
  bool pathFinder(const P& finder, std::uint32_t vertexCapacity);
  template <typename P>
  bool path(const P& p);
  bool collisionSet(const CollisionSet& set);
  // The class a list's obstacles must have; kAny accepts both.
  enum class Class { kAny, kAvoidable, kUnavoidable };
  bool obstacleList(const Vector<Ptr<Obstacle>>& list, Class wanted, bool whole);
  bool avoidable(const AvoidableObstacle& o, bool whole);
  bool unavoidable(const UnavoidableObstacle& o);
  bool navigationGraph(const NavigationGraph& g);
  bool polygon(const Polygon& p);
  bool grid(const VoxelGrid& grid);
  bool visibilityGraph(const VisibilityGraph& g);
  bool vertex(const visgrh::Vertex& v);

  std::uint64_t budget_;
  const char* problem_ = nullptr;
  // These counts are limits for index checks and start at 0, so each must be set before the checks
  // that compare with it run.
  std::uint64_t polygons_ = 0;  // of the navigation graph
  std::uint64_t points_ = 0;
  std::uint64_t visibilityVertices_ = 0;
  std::uint32_t radiusClasses_ = 0;
  std::vector<Range> read_;
  std::vector<Range> written_;
};

// Written ranges may overlap neither each other nor a read range, while read ranges may overlap
// among themselves, as records share arrays. After sorting by begin, comparing neighbours is
// enough for the written ones: if any two overlap, some neighbouring pair does.
bool Walk::apart() {
  auto byBegin = [](const Range& a, const Range& b) { return a.begin < b.begin; };
  std::sort(written_.begin(), written_.end(), byBegin);
  for (std::size_t i = 1; i < written_.size(); ++i)
    if (written_[i].begin < written_[i - 1].end) return fail("two arrays that queries write share bytes");
  std::sort(read_.begin(), read_.end(), byBegin);
  // The farthest end of the read ranges up to each one.
  std::vector<std::uintptr_t> reach(read_.size());
  // A long early range can cover later ones, so the last range's own end is not enough. With reads
  // 0-100 and 10-20 and a write 50-60, the nearest read ends at 20, but the reach of 100 shows the
  // overlap.
  for (std::size_t i = 0; i < read_.size(); ++i) reach[i] = std::max(read_[i].end, i ? reach[i - 1] : 0);
  for (const Range& w : written_) {
    // Reads that begin at or after the end of the write cannot touch it; the n before them overlap
    // it exactly when their farthest end lies past its begin.
    auto after = std::lower_bound(read_.begin(), read_.end(), w.end,
                                  [](const Range& r, std::uintptr_t end) { return r.begin < end; });
    std::size_t n = static_cast<std::size_t>(after - read_.begin());
    if (n > 0 && reach[n - 1] > w.begin) return fail("an array that queries write shares bytes with other records");
  }
  return true;
}

// Vertices and edges up to the larger of the two counts may be read: a
// query's reset brings the counts back to the saved ones.
template <typename G>
std::uint64_t liveVertices(const G& g) {
  return std::max(g.vertexCount, g.savedVertexCount);
}
template <typename G>
std::uint64_t liveEdges(const G& g) {
  return std::max(g.edgeCount, g.savedEdgeCount);
}

// Records and open list are measured against the vertex capacity, not the count, so they still fit
// when vertices are added up to that capacity.
template <typename P>
bool Walk::pathFinder(const P& finder, std::uint32_t vertexCapacity) {
  if (finder.recordCount != vertexCapacity) return fail("search records that are not one per vertex");
  writes(finder.records, finder.recordCount);
  // A negative capacity is noted as 0, since the cast would turn it into a huge range.
  writes(finder.open.items, finder.open.capacity < 0 ? 0 : static_cast<std::uint32_t>(finder.open.capacity));
  if (static_cast<std::uint32_t>(finder.open.capacity) != vertexCapacity)
    return fail("an open list smaller or larger than the vertex capacity");
  // This also rejects a negative capacity that passed the cast above, as no count is both at least
  // 0 and at most -1.
  if (finder.open.count < 0 || finder.open.count > finder.open.capacity) return fail("an open list count out of range");
  if (!inRange(finder.current, -1, vertexCapacity) || finder.cursor < 0) return fail("a search position out of range");
  return true;
}

template <typename P>
bool Walk::path(const P& p) {
  // Passing this means the capacity is not negative, which the cast below relies on.
  if (p.count < 0 || p.count > p.capacity) return fail("a path count above its capacity");
  writes(p.items, static_cast<std::uint32_t>(p.capacity));
  return true;
}

// Checks what both graphs have in common. It must pass before a caller visits vertices or edges,
// because it compares their counts with the capacities.
template <typename G>
bool Walk::graph(const G& g) {
  if (g.vertexCount > g.vertexCapacity || g.savedVertexCount > g.vertexCapacity)
    return fail("a vertex count above the vertex capacity");
  if (g.edgeCount > g.edgeCapacity || g.savedEdgeCount > g.edgeCapacity)
    return fail("an edge count above the edge capacity");
  if (!pathFinder(g.pathFinder, g.vertexCapacity)) return false;
  writes(&g, 1);
  writes(g.vertices, g.vertexCapacity);
  writes(g.edges, g.edgeCapacity);
  std::uint64_t vertices = liveVertices(g), edges = liveEdges(g);
  if (!spend(vertices)) return false;
  for (std::uint64_t i = 0; i < vertices; ++i) {
    const auto& v = g.vertices[i];
    writes(v.adjacency, static_cast<std::uint32_t>(std::max(v.adjacencyCapacity, 0)));
    if (v.adjacencyCount < 0 || v.savedAdjacencyCount < 0 || v.adjacencyCount > v.adjacencyCapacity ||
        v.savedAdjacencyCount > v.adjacencyCapacity)
      return fail("an adjacency count above its capacity");
    // Entries up to the larger count are checked, since a reset can bring the saved count back:
    // with 3 in use and 5 saved, all 5 are visited.
    auto entries = static_cast<std::uint64_t>(std::max(v.adjacencyCount, v.savedAdjacencyCount));
    if (!spend(entries)) return false;
    for (std::uint64_t k = 0; k < entries; ++k) {
      const auto& a = v.adjacency[k];
      if (!inRange(a.vertex, 0, vertices)) return fail("an adjacency entry naming a vertex past the vertex count");
      if (!inRange(a.edge, 0, edges)) return fail("an adjacency entry naming an edge past the edge count");
    }
  }
  return true;
}

// The planes of a part are noted and cost 1 per part, but are not visited.
bool Walk::collisionSet(const CollisionSet& set) {
  if (!counted(set.parts)) return false;
  for (const CollisionSet::Part& part : set.parts)
    if (!counted(part.planes, false)) return false;
  return true;
}

// whole decides whether the entries of polygons are visited. They run parallel to the outline, one
// per outline point, and -1 is allowed for a point without a polygon.
bool Walk::avoidable(const AvoidableObstacle& o, bool whole) {
  reads(&o, 1);
  if (!counted(o.outline, false) || !counted(o.polygons, whole)) return false;
  if (o.polygons.count != o.outline.count) return fail("an avoidable obstacle whose polygons and outline counts differ");
  if (whole)
    for (std::int32_t p : o.polygons)
      if (!inRange(p, -1, polygons_)) return fail("an obstacle point in a polygon past the polygon count");
  return collisionSet(o.collisionSet);
}

bool Walk::unavoidable(const UnavoidableObstacle& o) {
  reads(&o, 1);
  if (!inRange(o.polygon, -1, polygons_)) return fail("an unavoidable obstacle in a polygon past the polygon count");
  return collisionSet(o.collisionSet);
}

// Obstacles are shared between lists: their own arrays are checked whole
// from the graph's two lists, their counts wherever they are met.
bool Walk::obstacleList(const Vector<Ptr<Obstacle>>& list, Class wanted, bool whole) {
  if (!counted(list)) return false;
  for (const Ptr<Obstacle>& entry : list) {
    if (!entry.get()) return fail("an empty entry in an obstacle list");
    auto* a = dynamic_cast<const AvoidableObstacle*>(entry.get());
    auto* u = dynamic_cast<const UnavoidableObstacle*>(entry.get());
    if (wanted == Class::kAvoidable && !a) return fail("an obstacle of another class in a list of avoidable obstacles");
    if (wanted == Class::kUnavoidable && !u)
      return fail("an obstacle of another class in a list of unavoidable obstacles");
    if (a && !avoidable(*a, whole)) return false;
    if (u && !unavoidable(*u)) return false;
  }
  return true;
}

// Obstacles get only their counts checked here, as their entries are visited through the graph's
// own lists.
bool Walk::polygon(const Polygon& p) {
  if (!counted(p.corners)) return false;
  if (p.corners.count > Polygon::kMaxCorners) return fail("a polygon of more than 50 corners");
  for (std::int32_t c : p.corners)
    if (!inRange(c, 0, points_)) return fail("a polygon corner past the point count");
  if (!counted(p.visibleVertices)) return false;
  for (std::uint32_t v : p.visibleVertices)
    if (v >= visibilityVertices_) return fail("a visibility list entry past the visibility vertex count");
  return obstacleList(p.obstacles, Class::kAvoidable, false) && collisionSet(p.collision);
}

bool Walk::grid(const VoxelGrid& grid) {
  // Being above 0 is not enough, because infinity is too; isfinite rejects it along with NaN.
  if (!std::isfinite(grid.cellSizeX) || !std::isfinite(grid.cellSizeZ) || !(grid.cellSizeX > 0) ||
      !(grid.cellSizeZ > 0))
    return fail("a grid cell size that is not a finite number above 0");
  // The product is taken in 64 bits: 65536 columns by 65536 rows would wrap to 0 in 32 bits and
  // match an empty grid. Negative sizes are ruled out first, as the casts would make them huge.
  if (grid.columns < 0 || grid.rows < 0 ||
      static_cast<std::uint64_t>(grid.columns) * static_cast<std::uint64_t>(grid.rows) != grid.cells.count)
    return fail("a grid whose cell count is not columns times rows");
  if (!counted(grid.cells)) return false;
  for (const Voxel& cell : grid.cells) {
    if (!counted(cell.polygons)) return false;
    for (std::uint32_t p : cell.polygons)
      if (p >= polygons_) return fail("a grid cell listing a polygon past the polygon count");
  }
  return true;
}

bool Walk::navigationGraph(const NavigationGraph& g) {
  if (!graph(g) || !counted(g.points)) return false;
  // Both limits must be set before the obstacles, polygons and links below are checked against
  // them.
  polygons_ = liveVertices(g);
  points_ = g.points.count;
  if (!obstacleList(g.polygonObstacles, Class::kAvoidable, true) || !obstacleList(g.borderObstacles, Class::kUnavoidable, true))
    return false;
  for (std::uint64_t i = 0; i < polygons_; ++i)
    if (!polygon(g.vertices[i].value)) return false;
  for (std::uint64_t i = 0, n = liveEdges(g); i < n; ++i) {
    const navgrh::DirectLink& link = g.edges[i].link;
    if (!inRange(link.edge.point0, 0, points_) || !inRange(link.edge.point1, 0, points_))
      return fail("a border corner past the point count");
    if (link.obstacle && !unavoidable(*link.obstacle)) return false;
  }
  return grid(g.grid);
}

bool Walk::vertex(const visgrh::Vertex& v) {
  if (!inRange(v.polygon, 0, polygons_)) return fail("a visibility vertex in a polygon past the polygon count");
  if (v.owner && !avoidable(*v.owner, false)) return false;
  // A corner indexes the owner's outline when there is an owner, otherwise the graph's points. An
  // owner with 4 outline points allows -1 to 3.
  std::uint64_t corners = v.owner ? v.owner->outline.count : points_;
  if (!inRange(v.corner, -1, corners)) return fail("a visibility vertex whose corner is past its outline or points");
  return true;
}

bool Walk::visibilityGraph(const VisibilityGraph& g) {
  if (!graph(g) || !counted(g.radiusClasses)) return false;
  // Checked by hand instead of with counted, which would note the array as read; it is written,
  // and apart would then report it as overlapping itself.
  if (g.queries.count > g.queries.capacity) return fail("a vector count above its capacity");
  if (!spend(1 + std::uint64_t{g.queries.count})) return false;
  writes(g.queries.items, g.queries.capacity);
  radiusClasses_ = g.radiusClasses.count;
  for (const VisibilityGraph::_Query& q : g.queries)
    if (!pathFinder(q.pathFinder, g.vertexCapacity)) return false;
  for (std::uint64_t i = 0, n = liveVertices(g); i < n; ++i)
    if (!vertex(g.vertices[i].value)) return false;
  for (std::uint64_t i = 0, n = liveEdges(g); i < n; ++i) {
    const visgrh::DirectLink& link = g.edges[i].link;
    if (!counted(link.perClass)) return false;
    // Either no verdicts at all or one per class: with 3 radius classes, 0 or 3 entries pass and 2
    // fail.
    if (link.perClass.count != 0 && link.perClass.count != radiusClasses_)
      return fail("a link whose verdicts are not one per radius class");
    for (const visgrh::DirectLink::PreprocessedInfo& info : link.perClass)
      if (!obstacleList(info.obstacles, Class::kAny, false)) return false;
  }
  return true;
}

const char* Walk::run(const NavigationData& data) {
  if (!data.navigationGraph || !data.visibilityGraph) {
    fail("a root without both graphs");
    return problem_;
  }
  if (data.visibilityGraph->navigationGraph != data.navigationGraph) {
    fail("a visibility graph over another navigation graph");
    return problem_;
  }
  // Needed early, since the polygons list visibility vertices. The count itself is compared with
  // its capacity only later, in visibilityGraph, and a bad one still fails the run there.
  visibilityVertices_ = liveVertices(*data.visibilityGraph);
  writes(&data, 1);
  // The chain stops at the first failure, so apart runs only once all ranges have been noted.
  if (path(data.polygonPath) && path(data.vertexPath) && navigationGraph(*data.navigationGraph) &&
      visibilityGraph(*data.visibilityGraph))
    apart();
  return problem_;
}

}  // namespace

// The returned text is a string literal and so outlives the Walk.
const char* checkNavigationData(const NavigationData& data, std::uint64_t entryBudget) {
  Walk walk(entryBudget);
  return walk.run(data);
}

}  // namespace nav
