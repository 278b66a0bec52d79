/*
 * Finds routes for a body of a given radius by searching links between free points and corners
 * pushed outwards by that radius. A query adds its start and end as temporary vertices above the
 * saved ones, links them to nearby corners, tries the direct link and then searches;
 * resetTemporaries restores the saved counts afterwards. QueryTables holds answers computed ahead
 * from the saved part, registered in a list outside the graph, and the methods fall back to direct
 * computation when none are attached. With tables, findRoute uses a search that postpones the
 * start's costly walks; startQuery and stepQuery run searches in steps on the same graph.
 */
#include "nav/visgrh/visibility_graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nav::visgrh {

namespace {

// Starting value for minimum searches and the width from which a polygon box is left out of the
// count, so class radii and polygon boxes have to stay well below it.
constexpr float kFar = 2000000.0f;
// Route points stand this much farther off their corners than the radius.
constexpr float kRouteExtra = 0.05f;
// How far a point may lie off a corner's tangent lines.
constexpr float kTangentTolerance = 0.01f;
// Verdicts.
constexpr std::uint32_t kWalkable = 0;
// checkLink refuses any verdict other than kWalkable; this particular one matters to
// countRejectedLinks, which counts it.
constexpr std::uint32_t kNotUseful = 2;

float distance3(const r3dV& a, const r3dV& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A zero vector comes back unchanged, which avoids dividing by zero; callers then see zero dot
// products from it.
r3dV normalised(const r3dV& v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l == 0 ? v : r3dV{v.x / l, v.y / l, v.z / l};
}

// A corner's two edge normals from its offset direction d.
void edgeNormals(const r3dV& d, r3dV* na, r3dV* nb) {
  // The side vector is horizontal and at right angles to d, so the two normals lie mirrored about
  // d. For d = (1, 0, 1), side is (0.707, 0, -0.707) and k below is 1.414, which gives na = (1, 0,
  // 0) and nb = (0, 0, 1), the two faces of a square corner.
  r3dV side = normalised(r3dV{d.z, 0, -d.x});
  float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  float w = length == 0 ? 1 : 1 / length;
  // A direction shorter than 1 would give a w above 1 and a negative number under the root.
  // Clamped to 1, k becomes 0 and both normals fall together on d.
  w = w < -1 ? -1 : (w > 1 ? 1 : w);
  float k = length * std::sqrt(1 - w * w) / w;
  *na = normalised(r3dV{d.x + side.x * k, d.y, d.z + side.z * k});
  *nb = normalised(r3dV{d.x - side.x * k, d.y, d.z - side.z * k});
}

// The tables attached to graphs, main thread only; few graphs have any.
struct Attached {
  // The graph pointer is the key; attachQueryTables keeps at most one entry per graph.
  const VisibilityGraph* graph;
  // The vertex array and saved count at the time of attaching. queryTables compares them with the
  // graph's present values and ignores the tables when either has changed.
  const void* vertices;
  std::uint32_t saved;
  const VisibilityGraph::QueryTables* tables;
};
std::vector<Attached>& attachedTables() {
  // Never destroyed: graphs that static objects own may ask on the way out.
  static auto* list = new std::vector<Attached>;
  return *list;
}

}  // namespace

// Reads the saved vertices, links and polygons once and stores flat arrays. The result describes
// the graph as it stood then, so new tables are needed after the saved part is changed. Building
// does not attach them; that is attachQueryTables' work.
VisibilityGraph::QueryTables::QueryTables(VisibilityGraph& graph) {
  const std::uint32_t saved = graph.savedVertexCount;
  // Without a navigation graph the polygon count is 0, so the loops over polygons and corners
  // below do nothing and never reach through the null pointer.
  const std::uint32_t polygons = graph.navigationGraph ? graph.navigationGraph->vertexCount : 0;
  normals_.resize(saved);
  // One more entry than polygons: corners of polygon p end up at first_[p] up to, not including,
  // first_[p + 1]. The counts go one place higher at first so that the running sum turns them into
  // starting positions.
  first_.assign(std::size_t{polygons} + 1, 0);
  for (std::uint32_t i = 0; i < saved; ++i) {
    const _Vertex& v = graph.vertices[i];
    if (v.value.corner != -1) edgeNormals(v.value.direction, &normals_[i].na, &normals_[i].nb);
    if (v.value.corner != -1 && v.value.polygon >= 0 && static_cast<std::uint32_t>(v.value.polygon) < polygons)
      ++first_[static_cast<std::size_t>(v.value.polygon) + 1];
    // A saved entry that leads outside the saved vertices clears local_. hasEntryTo may skip the
    // saved entries of a vertex only when none of them can lead to a temporary.
    for (std::int32_t k = 0; k < v.savedAdjacencyCount; ++k)
      if (v.adjacency[k].vertex < 0 || static_cast<std::uint32_t>(v.adjacency[k].vertex) >= saved) local_ = false;
  }
  // With 2, 0 and 3 corners in three polygons, first_ goes from 0, 2, 0, 3 to 0, 2, 2, 5.
  for (std::uint32_t p = 0; p < polygons; ++p) first_[p + 1] += first_[p];
  corners_.resize(first_[polygons]);
  // A write position for each polygon, leaving first_ itself intact. Filling by rising vertex
  // index keeps each polygon's corners in index order, the same order the plain scan in
  // connectCorners gives, so links are appended alike with or without tables.
  std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
  for (std::uint32_t i = 0; i < saved; ++i) {
    const Vertex& v = graph.vertices[i].value;
    if (v.corner != -1 && v.polygon >= 0 && static_cast<std::uint32_t>(v.polygon) < polygons)
      corners_[next[static_cast<std::size_t>(v.polygon)]++] = static_cast<std::int32_t>(i);
    owners_.push_back(v.owner);
  }
  // Each corner's points for each class, made as the queries would make them.
  saved_ = saved;
  radii_.assign(graph.radiusClasses.begin(), graph.radiusClasses.end());
  // Entries keep this mark when the loop below skips their vertex: free points, and corners
  // without a valid polygon.
  ClassCorner untabled{};
  untabled.firstBlocker = kUntabled;
  classCorners_.assign(radii_.size() * saved, untabled);
  // Sized by the vertex capacity, since the search indexes it directly by vertex number.
  waiting_.assign(graph.vertexCapacity, Waiting{});
  // The search keeps its log within this capacity: its record step replays the log when fewer than
  // three places remain. The reservation therefore decides how long a search can go on without an
  // ordered open list, and keeps the log from growing during a search.
  openings_.reserve(4 * std::size_t{graph.vertexCapacity} + 16);
  // Each saved link's verdicts, class by class.
  savedEdges_ = graph.savedEdgeCount;
  verdicts_.assign(radii_.size() * savedEdges_, Verdict{kNoVerdict, 0, 0, 0});
  for (std::size_t k = 0; k < radii_.size(); ++k)
    for (std::uint32_t i = 0; i < savedEdges_; ++i) {
      const DirectLink& link = graph.edges[i].link;
      // A link with verdicts for fewer classes keeps kNoVerdict for the rest, so verdict() returns
      // null there and the caller has to ask checkLink.
      if (k >= link.perClass.count) continue;
      const DirectLink::PreprocessedInfo& from = link.perClass[static_cast<std::uint32_t>(k)];
      // The obstacles of all verdicts lie in one array; a verdict remembers its first index and
      // count. The index is taken before the obstacles are appended.
      auto first = static_cast<std::uint32_t>(verdictObstacles_.size());
      verdicts_[k * savedEdges_ + i] = Verdict{from.status, from.cost, first, from.obstacles.count};
      // Plain pointers are stored here and in blockers_, so the obstacles have to outlive the
      // tables.
      for (const Ptr<Obstacle>& o : from.obstacles) verdictObstacles_.push_back(o.get());
    }
  // Per polygon, the saved vertices with room that a query's end there
  // takes links from, sorted.
  endFirst_.assign(std::size_t{polygons} + 1, 0);
  std::vector<std::int32_t> listed;
  for (std::uint32_t p = 0; p < polygons; ++p) {
    // Corners lying in the polygon and vertices visible from it can overlap. Merging, sorting and
    // removing repeats gives each vertex one link to the end, as hasEntryTo ensures in
    // connectCorners.
    listed.assign(corners_.begin() + first_[p], corners_.begin() + first_[p + 1]);
    for (std::uint32_t v : graph.navigationGraph->vertices[p].value.visibleVertices) {
      // A listed vertex beyond the saved ones cannot be tabled here, so listsSaved_ records that
      // the lists are incomplete.
      if (v >= saved) listsSaved_ = false;
      else listed.push_back(static_cast<std::int32_t>(v));
    }
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (std::int32_t v : listed) {
      const _Vertex& at = graph.vertices[v];
      // linkOneWay drops a link when the vertex's adjacency array is full. Leaving full vertices
      // out keeps the tabled end links equal to those that connectCorners could really add.
      if (at.adjacencyCapacity > at.savedAdjacencyCount) endVertices_.push_back(v);
    }
    endFirst_[p + 1] = static_cast<std::uint32_t>(endVertices_.size());
  }
  if (graph.navigationGraph) countPolygons(*graph.navigationGraph);
  std::vector<const Obstacle*> found;
  for (std::size_t k = 0; k < radii_.size(); ++k) {
    const RadiusClass cls{static_cast<std::int32_t>(k), radii_[k]};
    for (std::uint32_t i = 0; i < saved; ++i) {
      const Vertex& v = graph.vertices[i].value;
      if (v.corner == -1 || v.polygon < 0 || static_cast<std::uint32_t>(v.polygon) >= polygons) continue;
      auto vertex = static_cast<std::int32_t>(i);
      ClassCorner c{};
      c.owned = v.owner != nullptr;
      // Without a polygon to find, no walk is needed and the position cannot fail, so the result
      // is not tested.
      graph.vertexPosition(vertex, cls, &c.at, nullptr, 0);
      c.na = normals_[i].na;
      c.nb = normals_[i].nb;
      c.routePolygon = -1;
      // The route point has to be reached by a walk from the vertex's stored position, which also
      // tells its polygon. If that fails, routePolygon stays -1: vertexPosition reports failure
      // from it, and the search does not let such a link wait.
      if (graph.vertexPosition(vertex, cls, &c.route, &c.routePolygon, kRouteExtra)) {
        found.clear();
        // The point is set to height 0 as routeEnds does, so the tabled answer is for the same
        // point the walks use. Walls are decided now for good, while obstacles are listed, since
        // they can become active or inactive later.
        c.wallsBlock = graph.navigationGraph->blockersOf(c.routePolygon, r3dV{c.route.x, 0, c.route.z}, cls.radius,
                                                         &found);
        c.firstBlocker = static_cast<std::uint32_t>(blockers_.size());
        c.blockerCount = static_cast<std::uint32_t>(found.size());
        blockers_.insert(blockers_.end(), found.begin(), found.end());
      } else {
        c.routePolygon = -1;
        c.firstBlocker = 0;
      }
      classCorners_[k * saved + i] = c;
    }
  }
}

// Prepares a grid of running counts over the polygons' bounding boxes, from which walkFits can
// bound the number of polygons a straight walk may touch without visiting any.
void VisibilityGraph::QueryTables::countPolygons(const navgrh::NavigationGraph& graph) {
  const std::uint32_t polygons = graph.vertexCount;
  // With so few polygons even a path point for each stays below the path's capacity, so no grid is
  // needed.
  if (polygons + 1 < StraightPath::kCapacity) {
    fewPolygons_ = true;
    return;
  }
  struct Box {
    float x0, x1, z0, z1;
  };
  std::vector<Box> boxes;
  std::vector<float> sizes;
  for (std::uint32_t p = 0; p < polygons; ++p) {
    Box b{kFar, -kFar, kFar, -kFar};
    for (std::int32_t c : graph.vertices[p].value.corners) {
      // Corner numbers outside the point array are passed over, and the box is made from the
      // remaining ones.
      if (c < 0 || static_cast<std::uint32_t>(c) >= graph.points.count) continue;
      const r3dV& q = graph.points[static_cast<std::uint32_t>(c)];
      b = Box{std::min(b.x0, q.x), std::max(b.x1, q.x), std::min(b.z0, q.z), std::max(b.z1, q.z)};
    }
    // A polygon with no usable corner still has x0 = kFar and x1 = -kFar and is dropped here, as
    // is a box too wide to measure sensibly.
    if (!(b.x0 <= b.x1 && b.z0 <= b.z1 && b.x1 - b.x0 < kFar && b.z1 - b.z0 < kFar)) continue;
    boxes.push_back(b);
    sizes.push_back(std::max(b.x1 - b.x0, b.z1 - b.z0));
  }
  // sums_ stays empty then, and walkFits answers false for lack of knowledge.
  if (boxes.empty()) return;
  Box all = boxes[0];
  for (const Box& b : boxes)
    all = Box{std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.z0, b.z0), std::max(all.z1, b.z1)};
  // The reach covers all but the widest hundredth.
  const std::size_t most = sizes.size() - 1 - sizes.size() / 100;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(most), sizes.end());
  // The lower limit keeps the cell size above zero when all boxes fall on one point.
  float extent = std::max({all.x1 - all.x0, all.z1 - all.z0, 1e-3f});
  // A walk's points stray from its line by rounding only: boxes grow by more.
  margin_ = 1e-5f * extent;
  // Each box counts once, in the cell of its low corner; boxes wider than
  // the reach count in every sum.
  reach_ = std::max(sizes[most], 1e-6f * extent);
  // A cell of at least 1/1024 of the extent limits the grid to 1025 columns and rows. For an
  // extent of 1000 and a reach of 2 the cell is 2 and a full side has 501 cells.
  cell_ = std::max(reach_, extent / 1024);
  minX_ = all.x0;
  minZ_ = all.z0;
  perCell_ = 1 / cell_;
  columns_ = static_cast<std::int32_t>((all.x1 - all.x0) / cell_) + 1;
  rows_ = static_cast<std::int32_t>((all.z1 - all.z0) / cell_) + 1;
  // The extra first row and column stay 0, so boxesNear can subtract at row or column 0 without a
  // special case.
  sums_.assign(static_cast<std::size_t>(columns_ + 1) * static_cast<std::size_t>(rows_ + 1), 0);
  for (const Box& b : boxes) {
    if (b.x1 - b.x0 > reach_ || b.z1 - b.z0 > reach_) {
      ++wide_;
      continue;
    }
    ++sums_[static_cast<std::size_t>(row(b.z0) + 1) * (columns_ + 1) + column(b.x0) + 1];
  }
  const auto width = static_cast<std::size_t>(columns_ + 1);
  // Afterwards the entry at (r, c) holds the number of boxes whose cell lies in a row below r and
  // a column below c. The diagonal entry is subtracted because both neighbours contain it.
  for (std::size_t r = 1; r <= static_cast<std::size_t>(rows_); ++r)
    for (std::size_t c = 1; c < width; ++c)
      sums_[r * width + c] += sums_[(r - 1) * width + c] + sums_[r * width + c - 1] - sums_[(r - 1) * width + c - 1];
}

// Cells by a product rising with the coordinate, the same for boxes and lines.
std::int32_t VisibilityGraph::QueryTables::column(float x) const {
  float q = (x - minX_) * perCell_;
  // Coordinates left of the grid go to the first cell and those beyond it to the last, so nothing
  // outside is lost from a count. Written as a negation, the test also catches a value that is not
  // a number; the comparison below comes before the cast, which would be undefined for a float too
  // large for the integer.
  if (!(q > 0)) return 0;
  return q < static_cast<float>(columns_ - 1) ? static_cast<std::int32_t>(q) : columns_ - 1;
}

std::int32_t VisibilityGraph::QueryTables::row(float z) const {
  float q = (z - minZ_) * perCell_;
  if (!(q > 0)) return 0;
  return q < static_cast<float>(rows_ - 1) ? static_cast<std::int32_t>(q) : rows_ - 1;
}

// Returns at least the number of boxes that meet the given rectangle, possibly more, never fewer.
std::uint32_t VisibilityGraph::QueryTables::boxesNear(float x0, float x1, float z0, float z1) const {
  // A box is filed under its low corner and is at most reach_ wide, so one that overlaps the range
  // may start up to reach_ before it. With a reach of 2 and a range from 10, a box from 8.5 to
  // 10.5 is found because the search starts at 8.
  std::int32_t c0 = column(x0 - margin_ - reach_), c1 = column(x1 + margin_);
  std::int32_t r0 = row(z0 - margin_ - reach_), r1 = row(z1 + margin_);
  auto at = [&](std::int32_t r, std::int32_t c) { return sums_[static_cast<std::size_t>(r) * (columns_ + 1) + c]; };
  // Taking off the part above and the part to the left removes their overlap twice, so it is added
  // back. The unsigned steps may wrap, but the sum comes out right. Wide boxes are not in the grid
  // and are counted wherever the rectangle lies.
  return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0) + wide_;
}

// True promises that a walk from a to b cannot run out of path points. False says only that the
// bound was too high or unknown, and costs the caller an earlier walk but no correctness.
bool VisibilityGraph::QueryTables::walkFits(const r3dV& a, const r3dV& b) const {
  if (fewPolygons_) return true;
  if (sums_.empty()) return false;
  // Every polygon a walk visits holds a point of its line, so its box meets
  // the box of one of the line's pieces: pieces a few polygons long first.
  float dx = b.x - a.x, dz = b.z - a.z;
  float length = std::sqrt(dx * dx + dz * dz);
  // A line of length 100 with a reach of 2 gives ceil(100 / 8) = 13 pieces, and 52 in the second
  // round.
  int pieces = static_cast<int>(std::clamp(std::ceil(length / (4 * reach_)), 1.0f, 64.0f));
  // Shorter pieces have tighter boxes, above all on slanted lines, so a bound that fails in the
  // first round may hold in the second. A polygon met by several pieces is counted several times,
  // which can only raise the bound.
  for (int round = 0; round < 2; ++round, pieces *= 4) {
    std::uint32_t total = 0;
    float x = a.x, z = a.z;
    for (int k = 1; k <= pieces && total + 1 < StraightPath::kCapacity; ++k) {
      float t = static_cast<float>(k) / static_cast<float>(pieces);
      // The last piece ends exactly at b, so rounding leaves no end of the line uncovered.
      float nx = k == pieces ? b.x : a.x + dx * t, nz = k == pieces ? b.z : a.z + dz * t;
      total += boxesNear(std::min(x, nx), std::max(x, nx), std::min(z, nz), std::max(z, nz));
      x = nx;
      z = nz;
    }
    if (total + 1 < StraightPath::kCapacity) return true;
  }
  return false;
}

// Null means that nothing is known ahead: a link added by a query, edge -1 for a link that exists
// only as a mark, a radius outside the classes, or a link without a verdict for this class.
const VisibilityGraph::QueryTables::Verdict* VisibilityGraph::QueryTables::verdict(std::int32_t edge,
                                                                                  const RadiusClass& cls) const {
  if (edge < 0 || static_cast<std::uint32_t>(edge) >= savedEdges_ || cls.index < 0 ||
      static_cast<std::size_t>(cls.index) >= radii_.size())
    return nullptr;
  const Verdict& v = verdicts_[static_cast<std::size_t>(cls.index) * savedEdges_ + static_cast<std::size_t>(edge)];
  return v.status == kNoVerdict ? nullptr : &v;
}

// Asked anew at each use, because obstacles can be switched on and off while the tables stay the
// same.
bool VisibilityGraph::QueryTables::obstructed(const Verdict& v) const {
  for (std::uint32_t k = 0; k < v.obstacleCount; ++k)
    if (verdictObstacles_[v.firstObstacle + k]->isActive()) return true;
  return false;
}

// Relies on each polygon's range in endVertices_ being sorted. The polygon number is not checked
// and has to be valid.
bool VisibilityGraph::QueryTables::linksToEnd(std::int32_t polygon, std::int32_t vertex) const {
  auto p = static_cast<std::size_t>(polygon);
  return std::binary_search(endVertices_.begin() + endFirst_[p], endVertices_.begin() + endFirst_[p + 1], vertex);
}

bool VisibilityGraph::QueryTables::routeBlocked(const ClassCorner& c) const {
  if (c.wallsBlock) return true;
  for (std::uint32_t k = 0; k < c.blockerCount; ++k)
    if (blockers_[c.firstBlocker + k]->isActive()) return true;
  return false;
}

// Removes its own entry from the list, so a graph cannot find tables that no longer exist.
VisibilityGraph::QueryTables::~QueryTables() {
  std::erase_if(attachedTables(), [this](const Attached& a) { return a.tables == this; });
}

// False for vertices above the saved ones, such as a query's endpoints; the outputs are then
// untouched and the caller computes the normals itself.
bool VisibilityGraph::QueryTables::normals(std::int32_t vertex, const r3dV** na, const r3dV** nb) const {
  if (vertex < 0 || static_cast<std::size_t>(vertex) >= normals_.size()) return false;
  *na = &normals_[static_cast<std::size_t>(vertex)].na;
  *nb = &normals_[static_cast<std::size_t>(vertex)].nb;
  return true;
}

const std::int32_t* VisibilityGraph::QueryTables::cornersIn(std::int32_t polygon, std::int32_t* count) const {
  auto p = static_cast<std::size_t>(polygon);
  if (polygon < 0 || p + 1 >= first_.size()) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<std::int32_t>(first_[p + 1] - first_[p]);
  return corners_.data() + first_[p];
}

// Replaces the graph's earlier entry, or only removes it when given null. The graph does not own
// the tables; the list merely points to them.
void VisibilityGraph::attachQueryTables(const QueryTables* tables) const {
  std::vector<Attached>& list = attachedTables();
  std::erase_if(list, [this](const Attached& a) { return a.graph == this; });
  if (!tables) return;
  list.push_back(Attached{this, vertices, savedVertexCount, tables});
  // Entries made while the tables were away.
  bool clean = true;
  // linkOneWay can clear the clean flag only on attached tables. The counts are compared here
  // instead, as resetTemporaries would otherwise skip saved vertices that still carry a query's
  // entries.
  for (std::uint32_t i = 0; i < savedVertexCount; ++i)
    if (vertices[i].adjacencyCount != vertices[i].savedAdjacencyCount) clean = false;
  tables->clean() = clean;
}

const VisibilityGraph::QueryTables* VisibilityGraph::queryTables() const {
  for (const Attached& a : attachedTables())
    if (a.graph == this) return a.vertices == vertices && a.saved == savedVertexCount ? a.tables : nullptr;
  return nullptr;
}

// Decides whether a body of this class may go along a link and, if so, writes its cost. The tests
// run from cheap to dear: the corner's obstacle, a stored verdict, the tangent test, and last the
// walk.
bool RadiusClass::checkLink(VisibilityGraph& graph, std::int32_t from, std::int32_t to, DirectLink& link) const {
  // Corners count only while their obstacle stands.
  const VisibilityGraph::QueryTables* tables = graph.queryTables();
  // Two levels of pointer tell two cases apart: null here means the vertex is not listed, while a
  // listed null owner means the corner belongs to no obstacle.
  const AvoidableObstacle* const* listed = tables ? tables->owner(to) : nullptr;
  const AvoidableObstacle* owner = listed ? *listed : graph.vertices[to].value.owner;
  if (owner && !owner->isActive()) return false;
  // A stored verdict settles the matter either way. Class index -1, used for radii above all
  // classes, and links added by a query go on to the geometric tests.
  if (link.perClass.count > 0 && index >= 0 && static_cast<std::uint32_t>(index) < link.perClass.count) {
    const DirectLink::PreprocessedInfo& verdict = link.perClass[static_cast<std::uint32_t>(index)];
    if (verdict.status != kWalkable) return false;
    for (const Ptr<Obstacle>& o : verdict.obstacles)
      if (o->isActive()) return false;
    link.cost = verdict.cost;
    return true;
  }
  if (graph.linkRejected(from, to, *this)) return false;
  // The snapped length of findWalkPath's path, checked, without the path.
  return graph.findWalkLength(from, to, *this, &link.cost);
}

// The search's guess of the remaining cost: the straight distance between the two positions offset
// by the radius.
float RadiusClass::estimate(VisibilityGraph& graph, std::int32_t a, std::int32_t b) const {
  return graph.vertexDistance(a, b, *this);
}

VisibilityGraph::~VisibilityGraph() {
  // Comes first so that the global list does not keep a pointer to a graph that is going away.
  attachQueryTables(nullptr);
  // Runs over the capacity, not the count, so that verdicts in slots above the present edge count
  // are freed as well.
  for (std::uint32_t i = 0; edges && i < edgeCapacity; ++i) edges[i].link.freeVerdicts();
  for (_Query& q : queries) q.pathFinder.release();
  queries.freeItems();
  radiusClasses.freeItems();
}

// Picks the smallest class that is not below the radius. With classes 0.3, 0.5 and 1.0, a radius
// of 0.4 leaves differences 0.1 and 0.6 and gives class 1 with radius 0.5. A radius of 1.2 fits
// none and keeps index -1 with its own value, so links are then checked by geometry.
RadiusClass VisibilityGraph::selectRadiusClass(float radius) const {
  RadiusClass cls{-1, radius};
  float best = kFar;
  for (std::uint32_t i = 0; i < radiusClasses.count; ++i) {
    float d = radiusClasses[i] - radius;
    if (d >= 0 && d < best) {
      best = d;
      cls = RadiusClass{static_cast<std::int32_t>(i), radiusClasses[i]};
    }
  }
  return cls;
}

// The corner number counts within the owner's outline or, for an unowned vertex, within the
// navigation points. It must not be -1.
r3dV VisibilityGraph::cornerPoint(const Vertex& v) const {
  auto corner = static_cast<std::uint32_t>(v.corner);
  return v.owner ? v.owner->outline[corner] : navigationGraph->points[corner];
}

// Gives the point where a body of this class passes the vertex, with extra added to the radius.
// Asking for the polygon costs a walk and can fail; without it the method succeeds for any valid
// vertex. On failure the position is not written.
bool VisibilityGraph::vertexPosition(std::int32_t vertex, const RadiusClass& cls, r3dV* out, std::int32_t* polygon,
                                     float extra) {
  if (const QueryTables* tables = queryTables())
    if (const QueryTables::ClassCorner* c = tables->corner(vertex, cls)) {
      // The tables hold two variants of the point: the plain offset without a polygon, and the
      // route point. Any other combination is computed below.
      if (extra == 0 && !polygon) {
        *out = c->at;
        return true;
      }
      if (extra == kRouteExtra) {
        if (polygon && c->routePolygon < 0) return false;
        if (polygon) *polygon = c->routePolygon;
        *out = c->route;
        return true;
      }
    }
  const Vertex& v = vertices[vertex].value;
  // A free point is used where it stands; radius and extra do not move it.
  if (v.corner == -1) {
    *out = v.position;
    if (polygon) *polygon = v.polygon;
    return true;
  }
  r3dV c = cornerPoint(v);
  float r = cls.radius + extra;
  // The direction is not of unit length, so that scaling it by r keeps distance r from both edges.
  // A corner at (10, 0, 10) with direction (1, 0, 1) and r = 0.5 gives (10.5, 0, 10.5).
  r3dV at{c.x + v.direction.x * r, c.y + v.direction.y * r, c.z + v.direction.z * r};
  if (polygon && !navigationGraph->walkToward(v.position, v.polygon, at, polygon, 0, false, nullptr)) return false;
  *out = at;
  return true;
}

float VisibilityGraph::vertexDistance(std::int32_t a, std::int32_t b, const RadiusClass& cls) {
  r3dV pa, pb;
  vertexPosition(a, cls, &pa, nullptr, 0);
  vertexPosition(b, cls, &pb, nullptr, 0);
  return distance3(pa, pb);
}

// Tells whether a link from the point cannot graze the corner. It rejects when the point lies in
// front of both edge lines or behind both. With normals (1, 0, 0) and (0, 0, 1) at the origin, a
// point at (3, 0, 2) is rejected and one at (3, 0, -2) is kept.
bool VisibilityGraph::cornerRejects(std::int32_t from, std::int32_t corner, const RadiusClass& cls, float tolerance) {
  r3dV p, at;
  r3dV ownA, ownB;
  const r3dV *na = &ownA, *nb = &ownB;
  const QueryTables* tables = queryTables();
  if (const QueryTables::ClassCorner* c = tables ? tables->corner(corner, cls) : nullptr) {
    at = c->at;
    na = &c->na;
    nb = &c->nb;
  } else {
    const Vertex& v = vertices[corner].value;
    // A free point has no edges to be tangent to, so it rejects nothing.
    if (v.corner == -1) return false;
    vertexPosition(corner, cls, &at, nullptr, 0);
    if (!tables || !tables->normals(corner, &na, &nb)) {
      na = &ownA, nb = &ownB;
      edgeNormals(v.direction, &ownA, &ownB);
    }
  }
  vertexPosition(from, cls, &p, nullptr, 0);
  r3dV to{p.x - at.x, p.y - at.y, p.z - at.z};
  float sa = to.x * na->x + to.y * na->y + to.z * na->z;
  float sb = to.x * nb->x + to.y * nb->y + to.z * nb->z;
  // Both values must pass the tolerance, so a point almost on one of the lines is kept: 3 and
  // 0.005 do not reject with a tolerance of 0.01.
  return (sa < -tolerance && sb < -tolerance) || (sa > tolerance && sb > tolerance);
}

// Either end may be a corner, so the test is made in both directions.
bool VisibilityGraph::linkRejected(std::int32_t a, std::int32_t b, const RadiusClass& cls) {
  return cornerRejects(a, b, cls, kTangentTolerance) || cornerRejects(b, a, cls, kTangentTolerance);
}

bool VisibilityGraph::findDirectLink(std::int32_t start, std::int32_t end, const RadiusClass& cls, Path* path) {
  const _Vertex& s = vertices[start];
  for (std::int32_t k = 0; k < s.adjacencyCount; ++k) {
    if (s.adjacency[k].vertex != end) continue;
    // The first entry to end decides; later ones are not tried. runDeferringWalks counts on this
    // when it skips the first link to the end.
    if (!cls.checkLink(*this, start, end, edges[s.adjacency[k].edge].link)) return false;
    path->count = 0;
    path->push(start);
    path->push(end);
    return true;
  }
  return false;
}

// Finds both route points and their polygons, then sets the points to the ground. The heights are
// dropped only afterwards, because vertexPosition needs them for its own walk.
bool VisibilityGraph::routeEnds(std::int32_t a, std::int32_t b, const RadiusClass& cls, r3dV* pa,
                                std::int32_t* polygonA, r3dV* pb, std::int32_t* polygonB) {
  if (!vertexPosition(a, cls, pa, polygonA, kRouteExtra) || !vertexPosition(b, cls, pb, polygonB, kRouteExtra))
    return false;
  pa->y = pb->y = 0;
  return true;
}

bool VisibilityGraph::walkBetween(std::int32_t a, std::int32_t b, const RadiusClass& cls, bool walk,
                                  StraightPath* path) {
  r3dV pa, pb;
  std::int32_t polygonA, polygonB;
  if (!routeEnds(a, b, cls, &pa, &polygonA, &pb, &polygonB)) return false;
  // Without a walk the leg is just its two ends, and nothing between them is tested.
  if (walk) return navigationGraph->walkToward(pa, polygonA, pb, nullptr, cls.radius, false, path);
  path->clear();
  path->addPoint(pa, polygonA, nullptr);
  path->addPoint(pb, polygonB, nullptr);
  return true;
}

bool VisibilityGraph::findWalkPath(std::int32_t a, std::int32_t b, const RadiusClass& cls, bool check,
                                   StraightPath* path, const navgrh::NavigationGraph::EdgeCache* cache) {
  r3dV pa, pb;
  std::int32_t polygonA, polygonB;
  if (!routeEnds(a, b, cls, &pa, &polygonA, &pb, &polygonB)) return false;
  // The check covers the goal's place only; the start's place is taken as given.
  if (check && navigationGraph->isBlocked(polygonB, pb, cls.radius)) return false;
  return navigationGraph->buildWalkPath(pa, polygonA, pb, polygonB, cls.radius, check, path, cache);
}

bool VisibilityGraph::findWalkLength(std::int32_t a, std::int32_t b, const RadiusClass& cls, float* length) {
  r3dV pa, pb;
  std::int32_t polygonA, polygonB;
  // The blocked test comes before the walk because it is often answered from memory, while the
  // walk has to cross the polygons.
  if (!routeEnds(a, b, cls, &pa, &polygonA, &pb, &polygonB) || routeBlocked(b, polygonB, pb, cls)) return false;
  return navigationGraph->buildWalkLength(pa, polygonA, pb, polygonB, cls.radius, true, length);
}

// Takes the answer from the corner's table entry, from the one held vertex, or from the navigation
// graph, in that order.
bool VisibilityGraph::routeBlocked(std::int32_t vertex, std::int32_t polygon, const r3dV& at, const RadiusClass& cls) {
  const QueryTables* tables = queryTables();
  if (!tables) return navigationGraph->isBlocked(polygon, at, cls.radius);
  if (const QueryTables::ClassCorner* c = tables->corner(vertex, cls)) return tables->routeBlocked(*c);
  QueryTables::HeldBlock& held = tables->held();
  if (held.vertex != vertex) return navigationGraph->isBlocked(polygon, at, cls.radius);
  // held.blocked is -1 while not yet asked, then 0 or 1. It saves asking again for the end of a
  // route, which many links lead to.
  if (held.blocked < 0) held.blocked = navigationGraph->isBlocked(polygon, at, cls.radius) ? 1 : 0;
  return held.blocked == 1;
}

float VisibilityGraph::snappedLength(const StraightPath& path) const {
  navgrh::NavigationGraph::SnappedLength snapped(*navigationGraph);
  for (std::int32_t i = 0; i < path.count; ++i) snapped.add(path.points[i].position(), path.points[i].node);
  return snapped.length();
}

// Turns a list of vertices into points to follow, leg by leg. An empty list gives an empty path,
// and a single vertex gives its route point if it can be reached.
void VisibilityGraph::findPathThrough(const Path& vertexPath, const RadiusClass& cls, bool walk, StraightPath* out) {
  out->clear();
  if (vertexPath.count <= 0) return;
  if (vertexPath.count == 1) {
    r3dV p;
    std::int32_t polygon;
    if (vertexPosition(vertexPath[0], cls, &p, &polygon, kRouteExtra)) out->addPoint(p, polygon, nullptr);
    return;
  }
  StraightPath leg;
  for (std::int32_t i = 0; i + 1 < vertexPath.count; ++i) {
    // When a leg fails, out keeps the legs found so far, so a caller that needs the whole path has
    // to compare its end.
    if (!walkBetween(vertexPath[i], vertexPath[i + 1], cls, walk, &leg)) return;
    // The last point of a leg is left out, as the next leg begins there; the final one is added
    // after the loop.
    out->addPoints(leg, 0, leg.count - 2);
  }
  out->addPoint(leg.last());
}

// Both places have to be free for the radius and their polygons connected. Failing here spares a
// search that could not succeed.
bool VisibilityGraph::endpointsUsable(const r3dV& start, std::int32_t startPolygon, const r3dV& end,
                                      std::int32_t endPolygon, const RadiusClass& cls) {
  if (navigationGraph->isBlocked(startPolygon, start, cls.radius) ||
      navigationGraph->isBlocked(endPolygon, end, cls.radius))
    return false;
  return navigationGraph->polygonsConnected(startPolygon, endPolygon);
}

bool VisibilityGraph::addEndpointVertices(const r3dV& start, std::int32_t startPolygon, const r3dV& end,
                                          std::int32_t endPolygon, std::int32_t* startVertex,
                                          std::int32_t* endVertex) {
  // Checks room for both before adding either, so a failure leaves the graph as it was. The sum is
  // made in 64 bits so that it cannot wrap. The direction given below is a filler, as the position
  // and tangent code leaves free points before using it.
  if (std::uint64_t{vertexCount} + 2 > vertexCapacity) return false;
  *startVertex = addVertex(Vertex{startPolygon, -1, start, {1, 0, 0}, nullptr});
  *endVertex = addVertex(Vertex{endPolygon, -1, end, {1, 0, 0}, nullptr});
  return true;
}

// A corner without an owner takes part; a corner of an obstacle does so only while that obstacle
// is active.
bool VisibilityGraph::takesPart(std::int32_t v) const {
  const QueryTables* tables = queryTables();
  const AvoidableObstacle* const* listed = tables ? tables->owner(v) : nullptr;
  const AvoidableObstacle* owner = listed ? *listed : vertices[v].value.owner;
  return !owner || owner->isActive();
}

bool VisibilityGraph::hasEntryTo(std::int32_t from, std::int32_t to) const {
  const _Vertex& v = vertices[from];
  // Only temporaries are asked about.
  const QueryTables* tables = queryTables();
  // When saved entries lead only to saved vertices, they cannot hold the temporary asked for, so
  // the scan starts at the entries added by queries.
  bool aboveSaved = tables && tables->savedEntriesStaySaved() && from < static_cast<std::int32_t>(savedVertexCount) &&
                    to >= static_cast<std::int32_t>(savedVertexCount);
  for (std::int32_t k = aboveSaved ? v.savedAdjacencyCount : 0; k < v.adjacencyCount; ++k)
    if (v.adjacency[k].vertex == to) return true;
  return false;
}

// A query's link, skipped when an array is full.
void VisibilityGraph::linkOneWay(std::int32_t from, std::int32_t to) {
  _Vertex& v = vertices[from];
  // The link is dropped without notice, so a crowded vertex or a full edge array can hide a route
  // but never writes past an array.
  if (v.adjacencyCount >= v.adjacencyCapacity || edgeCount >= edgeCapacity) return;
  // A saved vertex has gained an entry, so resetTemporaries must go through the saved vertices
  // again.
  if (from < static_cast<std::int32_t>(savedVertexCount))
    if (const QueryTables* tables = queryTables()) tables->clean() = false;
  // An empty link, as appendEdge would copy it: what the slot held is dropped.
  DirectLink& link = edges[edgeCount].link;
  link.cost = 0;
  link.perClass = {};
  v.adjacency[v.adjacencyCount++] = _AdjVertex{to, static_cast<std::int32_t>(edgeCount++)};
}

// Drops what the start had from an earlier query, then adds the direct link before the others,
// since the order of entries decides the order in which the search opens vertices.
bool VisibilityGraph::connectEndpoints(std::int32_t s, std::int32_t e) {
  vertices[s].adjacencyCount = vertices[s].savedAdjacencyCount;
  linkOneWay(s, e);
  connectCorners(s, e);
  return true;
}

// Adds one-way links from the start to the corners around it and from the corners around the end
// to the end. The latter are stored at saved vertices, which is why their counts need restoring
// after the query.
void VisibilityGraph::connectCorners(std::int32_t s, std::int32_t e) {
  std::int32_t startPolygon = vertices[s].value.polygon, endPolygon = vertices[e].value.polygon;
  const QueryTables* tables = queryTables();
  // The saved corner vertices of a polygon in index order, each to f.
  auto cornersIn = [&](std::int32_t polygon, auto&& f) {
    if (tables) {
      std::int32_t n;
      const std::int32_t* listed = tables->cornersIn(polygon, &n);
      for (std::int32_t k = 0; k < n; ++k) f(listed[k]);
      return;
    }
    for (std::uint32_t i = 0; i < savedVertexCount; ++i)
      if (vertices[i].value.corner != -1 && vertices[i].value.polygon == polygon) f(static_cast<std::int32_t>(i));
  };
  cornersIn(startPolygon, [&](std::int32_t v) {
    if (takesPart(v)) linkOneWay(s, v);
  });
  for (std::uint32_t v : navigationGraph->vertices[startPolygon].value.visibleVertices)
    if (takesPart(static_cast<std::int32_t>(v))) linkOneWay(s, static_cast<std::int32_t>(v));
  cornersIn(endPolygon, [&](std::int32_t v) {
    // A corner may lie in the end's polygon and also be in its visible list, or keep a link from
    // an earlier step query; the test avoids a second entry.
    if (takesPart(v) && !hasEntryTo(v, e)) linkOneWay(v, e);
  });
  for (std::uint32_t u : navigationGraph->vertices[endPolygon].value.visibleVertices) {
    auto v = static_cast<std::int32_t>(u);
    if (takesPart(v) && !hasEntryTo(v, e)) linkOneWay(v, e);
  }
}

// Usability is tested before anything is added, so a refusal leaves no temporaries behind.
bool VisibilityGraph::insertEndpoints(const r3dV& start, std::int32_t startPolygon, const r3dV& end,
                                      std::int32_t endPolygon, const RadiusClass& cls, std::int32_t* startVertex,
                                      std::int32_t* endVertex) {
  if (!endpointsUsable(start, startPolygon, end, endPolygon, cls)) return false;
  if (!addEndpointVertices(start, startPolygon, end, endPolygon, startVertex, endVertex)) return false;
  return connectEndpoints(*startVertex, *endVertex);
}

bool VisibilityGraph::findVertexPath(std::int32_t start, std::int32_t end, const RadiusClass& cls, Path* path) {
  // The direct link is tried first because it saves the whole search when it passes.
  if (findDirectLink(start, end, cls, path)) return true;
  return pathFinder.run(*this, cls, start, end, path);
}

// True when the edge array could take the start's corner links and the end's together. Then none
// would have been dropped for want of edges, and leaving them out of the graph does not change the
// route. With 900 edges in use, 3 corners, 40 visible vertices and 20 end links, a capacity of 963
// is just enough. Tables have to be attached.
bool VisibilityGraph::endLinksFit(std::int32_t s, std::int32_t e) const {
  const QueryTables& tables = *queryTables();
  std::int32_t startPolygon = vertices[s].value.polygon, endPolygon = vertices[e].value.polygon, n, m;
  tables.cornersIn(startPolygon, &n);
  tables.endLinksIn(endPolygon, &m);
  std::uint64_t links = std::uint64_t{edgeCount} + static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(m) +
                        navigationGraph->vertices[startPolygon].value.visibleVertices.count;
  return links <= edgeCapacity;
}

// Adds the endpoints, tries the direct link, then searches. The temporaries remain in the graph
// whether or not a route is found, so that the caller can turn the vertices into points;
// resetTemporaries removes them.
bool VisibilityGraph::findRoute(const r3dV& start, std::int32_t startPolygon, const r3dV& end,
                                std::int32_t endPolygon, const RadiusClass& cls, std::int32_t* startVertex,
                                std::int32_t* endVertex, Path* path) {
  if (!endpointsUsable(start, startPolygon, end, endPolygon, cls) ||
      !addEndpointVertices(start, startPolygon, end, endPolygon, startVertex, endVertex))
    return false;
  std::int32_t s = *startVertex, e = *endVertex;
  // The direct link comes first in the start's list, as connectEndpoints makes it.
  vertices[s].adjacencyCount = vertices[s].savedAdjacencyCount;
  linkOneWay(s, e);
  const QueryTables* tables = queryTables();
  // endpointsUsable found the end free; the walks ask again at its point on
  // the ground, the same point when the end lies at height +0.
  std::uint32_t height;
  // The bits are compared because -0.0f equals 0.0f as a number but is a different value to carry
  // into the walks.
  std::memcpy(&height, &end.y, sizeof height);
  if (tables) tables->held() = QueryTables::HeldBlock{e, height == 0 ? 0 : -1};
  bool found = findDirectLink(s, e, cls, path);
  if (!found) {
    // The corners' links to e are left to the search when it can make them as marks.
    bool marks = tables && tables->endLinksAsMarks() && endLinksFit(s, e);
    if (!marks) connectCorners(s, e);
    found = tables ? runDeferringWalks(cls, s, e, marks, path) : pathFinder.run(*this, cls, s, e, path);
  }
  // The next query may give the same vertex number to another point, so the held answer must not
  // outlive this one.
  if (tables) tables->held() = QueryTables::HeldBlock{};
  return found;
}

bool VisibilityGraph::runDeferringWalks(const RadiusClass& cls, std::int32_t s, std::int32_t e, bool marks,
                                        Path* path) {
  // The start's links are many and few of their walks decide anything: a
  // link that passes its other checks enters the open list where run would
  // put it, with a bound under its key (its walk's length is at least the
  // distance walked), and is walked only once the search could take it or
  // move it. A waiting vertex that another link relaxes also stands where
  // run would have opened it had the start's link failed, with the relaxed
  // cost; its walk keeps one of the two. Run takes, opens and relaxes the
  // same vertices in the same order.
  constexpr std::int32_t kWaits = 3;  // the state of a waiting vertex's record
  // Record states used below: 0 not opened, 1 open, 2 taken, and 3, known to this method alone,
  // waiting for its walk.
  PathFinder& f = pathFinder;
  const r3dV& position = vertices[s].value.position;
  const r3dV from{position.x, 0, position.z};
  const r3dV& goal = vertices[e].value.position;
  const QueryTables& tables = *queryTables();
  std::vector<QueryTables::Waiting>& waiting = tables.waiting();
  std::int32_t waitingCount = 0;
  auto waits = [&](std::int32_t v) { return f.records[v].state == kWaits; };
  // Moves the later items up and so keeps their order, which decides between equal keys once the
  // list is exact.
  auto erase = [&](std::int32_t at) {
    for (std::int32_t i = at; i + 1 < f.open.count; ++i) f.open.items[i] = f.open.items[i + 1];
    --f.open.count;
  };
  // In the exact list a waiting vertex can stand twice, so the search can be resumed after its
  // first place.
  auto slot = [&](std::int32_t v, std::int32_t after) {
    for (std::int32_t i = after + 1; i < f.open.count; ++i)
      if (f.open.items[i] == v) return i;
    return -1;
  };
  // While the open list is only a set its order is kept in a log, so that
  // it can be replayed once a tie needs the order.
  bool exact = false;
  std::vector<QueryTables::Opening>& log = tables.openings();
  log.clear();
  // Walks a waiting link: the vertex keeps the slot and cost of the outcome.
  auto settle = [&](std::int32_t v) {
    // While waiting, the record holds the best relaxation from other vertices, if any. The entry
    // in waiting keeps passed afterwards, because replay needs to know how an already settled walk
    // came out.
    QueryTables::Waiting& w = waiting[static_cast<std::size_t>(v)];
    PathFindingData& r = f.records[v];
    r.state = 1;
    --waitingCount;
    // The first place stands for the start's link, the second for the relaxation; the second
    // exists only in the exact list.
    std::int32_t first = slot(v, -1), second = exact && w.relaxed ? slot(v, first) : -1;
    float length;
    w.passed = findWalkLength(s, v, cls, &length);
    if (w.passed) {
      // The start's cost came first, then the cheapest relaxation if cheaper.
      float relaxed = r.cost;
      std::int32_t by = r.parent;
      float cost = length + f.records[s].cost;
      r.cost = kUnreached;
      r.parent = -1;
      // Strict comparisons keep the earlier offer on a tie. A walk of 7 against a relaxation of 6
      // through u ends with cost 6 and parent u; against a relaxation of 7 the parent stays s.
      if (r.cost > cost) {
        r.cost = cost;
        r.parent = s;
      }
      if (w.relaxed && r.cost > relaxed) {
        r.cost = relaxed;
        r.parent = by;
      }
      if (second >= 0) erase(second);
      return;
    }
    // The start's link failed. An exact list loses the first place and keeps the relaxed one,
    // while the set has one place for both and gives it up only if nothing relaxed the vertex.
    if (exact) {
      erase(first);
    } else if (!w.relaxed) {
      std::swap(f.open.items[first], f.open.items[f.open.count - 1]);
      --f.open.count;
    }
    // With no other link the vertex counts as never seen, so a later link can open it afresh.
    if (!w.relaxed) r = PathFindingData{};
  };
  // The scan starts over after each walk, because settling can move or remove items.
  auto settleAll = [&] {
    while (waitingCount > 0)
      for (std::int32_t i = f.open.count - 1; i >= 0; --i)
        if (waits(f.open.items[i])) {
          settle(f.open.items[i]);
          break;
        }
  };
  // Run's open list from the log: a waiting vertex stands where run would
  // put it for either outcome until a take needs the last slot known.
  auto replay = [&] {
    // Set first, so that walks settled during the replay work on ordered slots. The switch is
    // never undone within a search.
    exact = true;
    f.open.count = 0;
    for (const QueryTables::Opening& o : log) {
      QueryTables::Waiting& w = waiting[static_cast<std::size_t>(o.vertex)];
      bool open = f.records[o.vertex].state == kWaits;
      using Opening = QueryTables::Opening;
      // A waiting vertex gets both its places. Once settled, the start's place counts only if the
      // walk passed and the relaxed place only if it failed.
      if (o.kind == Opening::kOpened || (o.kind == Opening::kStartLink && (open || w.passed)) ||
          (o.kind == Opening::kRelaxed && (open || !w.passed))) {
        f.open.items[f.open.count++] = o.vertex;
        continue;
      }
      if (o.kind != QueryTables::Opening::kTaken) continue;
      while (waits(f.open.items[f.open.count - 1])) settle(f.open.items[f.open.count - 1]);
      // The slot is looked up only after the last item is known, since settling above may have
      // shifted the list.
      std::int32_t at = slot(o.vertex, -1);
      --f.open.count;
      std::swap(f.open.items[at], f.open.items[f.open.count]);
    }
    // The notes must stay clear of the list, or every record is renewed.
    std::int32_t top = f.open.capacity - 1;
    if (top >= 0 && f.open.items[top] < 0 && f.open.count + (-2 - f.open.items[top]) > top) f.open.items[top] = 0;
  };
  // An exact list carries its order itself and needs no log. The replay comes before the log's
  // reserved room is used up.
  auto record = [&](std::int32_t v, std::uint8_t kind) {
    if (exact) return;
    log.push_back(QueryTables::Opening{v, kind});
    if (log.size() + 3 > log.capacity()) replay();
  };
  // Appending as run would: near a full list the waiting links are settled first.
  auto makeRoom = [&](std::int32_t more) {
    // The exact list may need two slots for a waiting vertex, and so the switch is made while
    // there is still room to spare.
    if (!exact && f.open.count + more + 1 >= f.open.capacity) replay();
    if (waitingCount > 0 && f.open.count + more >= f.open.capacity) settleAll();
  };
  // The set's cheapest vertex when no other can come first, whatever the order.
  auto takeFromSet = [&](bool* tie) -> std::int32_t {
    *tie = false;
    for (;;) {
      float best = kUnreached, low = kUnreached;
      std::int32_t at = -1, ties = 0, rival = -1;
      for (std::int32_t i = 0; i < f.open.count; ++i) {
        std::int32_t v = f.open.items[i];
        const PathFindingData& r = f.records[v];
        float key = r.cost + r.estimate;
        if (r.state == kWaits) {
          // The smallest key the vertex could still get: from the start's walk at its shortest, or
          // from a relaxation already found.
          float bound = std::min(waiting[static_cast<std::size_t>(v)].bound, key);
          if (rival < 0 || bound < low) rival = v, low = bound;
        } else if (key < best) {
          best = key;
          at = i;
          ties = 1;
        } else if (key == best && at >= 0) {
          ++ties;
        }
      }
      // The waiting vertex might come before the best known one, so its walk is made and the
      // choice starts over. With a best key of 12, a bound of 10 is walked and a bound of 15 keeps
      // waiting, perhaps for good.
      if (rival >= 0 && low < best) {
        settle(rival);
        continue;
      }
      // A bound holds only if the walk loses no points, as a path cut short could measure less
      // than the distance. Where walkFits cannot promise that, the estimate alone is the lower
      // limit, and a vertex whose estimate is not above best is walked now.
      std::int32_t unfit = -1;
      for (std::int32_t i = 0; rival >= 0 && i < f.open.count && unfit < 0; ++i) {
        std::int32_t v = f.open.items[i];
        const PathFindingData& r = f.records[v];
        if (r.state != kWaits || r.estimate > best) continue;
        QueryTables::Waiting& w = waiting[static_cast<std::size_t>(v)];
        // fits is 0 until asked, 1 when the bound holds and 2 when it may not, so the grid is
        // asked once per waiting vertex.
        if (w.fits == 0) {
          const r3dV& route = tables.corner(v, cls)->route;
          w.fits = tables.walkFits(from, r3dV{route.x, 0, route.z}) ? 1 : 2;
        }
        if (w.fits == 2) unfit = v;
      }
      if (unfit >= 0) {
        settle(unfit);
        continue;
      }
      if (at < 0) return -1;
      // Between equal keys run takes the one standing first in its list, which a set cannot tell;
      // the caller has to replay the log.
      if (ties > 1 || (rival >= 0 && low == best)) {
        *tie = true;
        return -1;
      }
      std::int32_t v = f.open.items[at];
      f.records[v].state = 2;
      std::swap(f.open.items[at], f.open.items[f.open.count - 1]);
      --f.open.count;
      record(v, QueryTables::Opening::kTaken);
      return v;
    }
  };
  // Takes from the set while it can, and from the first tie on from the ordered list.
  auto take = [&]() -> std::int32_t {
    if (!exact) {
      bool tie;
      std::int32_t v = takeFromSet(&tie);
      if (!tie) return v;
      replay();
    }
    float best;
    std::int32_t at;
    for (;;) {
      // The cheapest known vertex, and the waiting one of the smallest
      // bound, the earliest of equal bounds, which could come first.
      best = kUnreached;
      at = -1;
      float low = kUnreached;
      std::int32_t rival = -1, rivalAt = -1;
      for (std::int32_t i = 0; i < f.open.count; ++i) {
        std::int32_t v = f.open.items[i];
        const PathFindingData& r = f.records[v];
        float key = r.cost + r.estimate;
        if (r.state == kWaits) {
          float bound = std::min(waiting[static_cast<std::size_t>(v)].bound, key);
          if (rival < 0 || bound < low) rival = v, rivalAt = i, low = bound;
        } else if (key < best) {
          best = key;
          at = i;
        }
      }
      // With slots known, an equal bound matters only if the waiting vertex stands before the best
      // one, since the earlier slot wins.
      if (rival >= 0 && (low < best || (at >= 0 && low == best && rivalAt < at))) {
        settle(rival);
        continue;
      }
      // The others must hold their bounds: only a walk's length keeps them
      // back, and that only when no point is lost.
      std::int32_t unfit = -1;
      for (std::int32_t i = 0; rival >= 0 && i < f.open.count && unfit < 0; ++i) {
        std::int32_t v = f.open.items[i];
        const PathFindingData& r = f.records[v];
        if (r.state != kWaits || !(r.estimate < best || (at >= 0 && r.estimate == best && i < at))) continue;
        QueryTables::Waiting& w = waiting[static_cast<std::size_t>(v)];
        if (w.fits == 0) {
          const r3dV& route = tables.corner(v, cls)->route;
          w.fits = tables.walkFits(from, r3dV{route.x, 0, route.z}) ? 1 : 2;
        }
        if (w.fits == 2) unfit = v;
      }
      if (unfit < 0) break;
      settle(unfit);
    }
    if (at < 0) return -1;
    std::int32_t v = f.open.items[at];
    // The last item moves into the taken one's slot.
    while (waits(f.open.items[f.open.count - 1])) settle(f.open.items[f.open.count - 1]);
    // Settling the last items can remove entries and shift others, so the earlier slot number may
    // no longer hold.
    at = slot(v, -1);
    f.records[v].state = 2;
    --f.open.count;
    std::swap(f.open.items[at], f.open.items[f.open.count]);
    return v;
  };
  // A tabled corner without an owner needs no further lookup; otherwise the owner's state is
  // asked.
  auto takes = [&](std::int32_t v, const QueryTables::ClassCorner* corner) {
    return corner && !corner->owned ? true : takesPart(v);
  };
  // Vertices still waiting go back to the ordinary open state, since state 3 means nothing to the
  // path finder outside this method.
  auto finish = [&](bool found) {
    for (std::int32_t i = 0; i < f.open.count; ++i)
      if (waits(f.open.items[i])) f.records[f.open.items[i]].state = 1;
    f.current = -1;
    f.cursor = 0;
    return found;
  };
  f.startEstimated(*this, s, e, cls);
  // The start is taken by the path finder itself while it is the sole open vertex; anything else
  // ends the search without a route.
  if (f.takeCheapest() != s) return finish(false);
  // One of the start's links, as run visits it.
  auto visitStart = [&](std::int32_t v, DirectLink& link) {
    const QueryTables::ClassCorner* corner = tables.corner(v, cls);
    // Only a link without verdicts of its own is tested by geometry, just as checkLink does.
    if (corner && link.perClass.count == 0) {
      // Not a tangent from the start: checkLink refuses, whatever the search
      // holds (the start is a free point, never rejected as a corner).
      r3dV to{position.x - corner->at.x, position.y - corner->at.y, position.z - corner->at.z};
      float sa = to.x * corner->na.x + to.y * corner->na.y + to.z * corner->na.z;
      float sb = to.x * corner->nb.x + to.y * corner->nb.y + to.z * corner->nb.z;
      if ((sa < -kTangentTolerance && sb < -kTangentTolerance) || (sa > kTangentTolerance && sb > kTangentTolerance))
        return;
    }
    PathFindingData& next = f.records[v];
    // A second link to a waiting vertex checks as the first did.
    if (next.state == 2 || next.state == kWaits) return;
    // A link may wait only if the vertex is new, has a reachable route point and carries no
    // verdicts, and if the list has room for the two places it may come to need. Others are
    // checked at once below.
    if (next.state == 0 && link.perClass.count == 0 && corner && corner->routePolygon >= 0 &&
        f.open.count + 2 < f.open.capacity) {
      // checkLink up to the walk.
      if (!takes(v, corner) || tables.routeBlocked(*corner)) return;
      float dx = corner->route.x - from.x, dz = corner->route.z - from.z;
      // The bound must not exceed the length the walk will report, so the distance is computed in
      // double precision and lowered by one part in ten thousand: 100 becomes 99.99.
      auto length = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dz) * dz) *
                                       (1 - 1e-4));
      next.state = 1;
      next.estimate = 0;
      f.open.push(v);
      f.note(v);
      // vertexDistance from the corner's offset point.
      float ex = corner->at.x - goal.x, ey = corner->at.y - goal.y, ez = corner->at.z - goal.z;
      next.estimate = std::sqrt(ex * ex + ey * ey + ez * ez);
      next.state = kWaits;
      // The bound is the shortest possible walk plus the estimate; the start's own cost is
      // nothing. No fit has been asked and no other link has reached the vertex yet.
      waiting[static_cast<std::size_t>(v)] = QueryTables::Waiting{length + next.estimate, 0, false, false};
      ++waitingCount;
      record(v, QueryTables::Opening::kStartLink);
      return;
    }
    if (!cls.checkLink(*this, s, v, link)) return;
    if (next.state == 0) {
      // Comes after the check, so that a refused link does not force waiting walks to be settled.
      makeRoom(1);
      f.openEstimated(*this, v, e, cls);
      record(v, QueryTables::Opening::kOpened);
    }
    float cost = link.cost + f.records[s].cost;
    if (next.cost > cost) {
      next.cost = cost;
      next.parent = s;
    }
  };
  const _Vertex& start = vertices[s];
  const std::int32_t endPolygon = vertices[e].value.polygon;
  bool direct = true;  // the first link to e failed its check in findDirectLink
  for (std::int32_t k = 0; k < start.adjacencyCount; ++k) {
    const _AdjVertex& entry = start.adjacency[k];
    if (entry.vertex == e && direct) {
      direct = false;
      continue;
    }
    visitStart(entry.vertex, edges[entry.edge].link);
  }
  if (marks) {
    // The start's links to corners as connectEndpoints would append them.
    std::int32_t room = start.adjacencyCapacity - start.adjacencyCount;
    std::uint32_t edgeRoom = edgeCapacity - edgeCount;
    auto visit = [&](std::int32_t v) {
      // Participation is tested before the counters go down, since a corner that takes no part
      // would not have used a place.
      if (!takes(v, tables.corner(v, cls)) || room <= 0 || edgeRoom == 0) return;
      --room;
      --edgeRoom;
      DirectLink link;
      visitStart(v, link);
    };
    std::int32_t startPolygon = start.value.polygon, n;
    const std::int32_t* corners = tables.cornersIn(startPolygon, &n);
    for (std::int32_t k = 0; k < n; ++k) visit(corners[k]);
    // The list is known ahead: its corners' lines are asked for early.
    const Vector<std::uint32_t>& visible = navigationGraph->vertices[startPolygon].value.visibleVertices;
    constexpr std::uint32_t kAhead = 8;
    for (std::uint32_t k = 0; k < visible.count; ++k) {
      // Prefetching only warms the memory cache and has no effect on the result.
      if (k + kAhead < visible.count) tables.prefetch(static_cast<std::int32_t>(visible[k + kAhead]), cls);
      visit(static_cast<std::int32_t>(visible[k]));
    }
  }
  // Each round takes the cheapest vertex and follows its links. The search ends when the end is
  // taken, not when it is first reached, because a cheaper way to it may still turn up.
  for (;;) {
    std::int32_t u = take();
    if (u == -1) return finish(false);
    if (u == e) {
      f.buildPath(e, path);
      return finish(true);
    }
    // One link from u, as run visits it.
    auto visit = [&](std::int32_t v, DirectLink& link, std::int32_t edge) {
      PathFindingData& next = f.records[v];
      if (next.state == 2) return;
      // checkLink, a saved link's verdict from the tables.
      if (const QueryTables::Verdict* verdict = tables.verdict(edge, cls)) {
        // The same conditions as checkLink, with obstacles read from the flat tables: the target
        // takes part, the verdict is walkable, and none of its obstacles is active.
        if (!takes(v, tables.corner(v, cls)) || verdict->status != kWalkable || tables.obstructed(*verdict)) return;
        link.cost = verdict->cost;
      } else if (!cls.checkLink(*this, u, v, link)) {
        return;
      }
      float cost = link.cost + f.records[u].cost;
      if (next.state == kWaits) {
        QueryTables::Waiting& w = waiting[static_cast<std::size_t>(v)];
        // Where run would have opened it, had the start's link failed.
        if (!w.relaxed) makeRoom(2);
        // makeRoom may have settled this very vertex, so its state is read again before a second
        // place is given to it.
        if (!w.relaxed && next.state == kWaits) {
          w.relaxed = true;
          if (exact) f.open.push(v);
          f.note(v);
          record(v, QueryTables::Opening::kRelaxed);
        }
      }
      // Tested after the waiting case on purpose: a walk that failed during makeRoom leaves a
      // blank record, and the vertex is then opened here as a new one.
      if (next.state == 0) {
        makeRoom(1);
        f.openEstimated(*this, v, e, cls);
        record(v, QueryTables::Opening::kOpened);
      }
      // Applies to waiting vertices too; their record then keeps the cheapest relaxation for
      // settle to compare with the walk.
      if (next.cost > cost) {
        next.cost = cost;
        next.parent = u;
      }
    };
    const _Vertex& at = vertices[u];
    constexpr std::int32_t kAhead = 4;
    for (std::int32_t k = 0; k < at.adjacencyCount; ++k) {
      if (k + kAhead < at.adjacencyCount) {
        const _AdjVertex& ahead = at.adjacency[k + kAhead];
        tables.prefetch(ahead.vertex, cls);
        __builtin_prefetch(tables.verdict(ahead.edge, cls));
        __builtin_prefetch(&f.records[ahead.vertex]);
      }
      visit(at.adjacency[k].vertex, edges[at.adjacency[k].edge].link, at.adjacency[k].edge);
    }
    // The corner's link to e, after its saved entries.
    if (marks && tables.linksToEnd(endPolygon, u) && takes(u, tables.corner(u, cls))) {
      DirectLink link;
      // Edge -1 finds no stored verdict, so the link goes through checkLink in full. The local
      // link only has to carry the cost to the end of visit.
      visit(e, link, -1);
    }
  }
}

// Ends a query by restoring the counts; nothing is erased, and later queries overwrite the slots.
// Vertex numbers of temporaries are invalid from then on.
void VisibilityGraph::resetTemporaries() {
  std::uint32_t used = vertexCount > savedVertexCount ? vertexCount : savedVertexCount;
  // Saved vertices no query gave an entry keep theirs.
  const QueryTables* tables = queryTables();
  // When no saved vertex has gained an entry, only the temporaries need their counts reset, which
  // keeps the cost independent of the graph's size.
  for (std::uint32_t i = tables && tables->clean() ? savedVertexCount : 0; i < used; ++i)
    vertices[i].adjacencyCount = vertices[i].savedAdjacencyCount;
  if (tables) tables->clean() = true;
  vertexCount = savedVertexCount;
  edgeCount = savedEdgeCount;
}

// Links without a verdict for the class are not counted, and a radius outside the classes gives 0.
std::uint32_t VisibilityGraph::countRejectedLinks(const RadiusClass& cls) const {
  if (cls.index < 0) return 0;
  auto index = static_cast<std::uint32_t>(cls.index);
  std::uint32_t rejected = 0;
  for (std::uint32_t i = 0; i < edgeCount; ++i) {
    const Vector<DirectLink::PreprocessedInfo>& verdicts = edges[i].link.perClass;
    if (index < verdicts.count && verdicts[index].status == kNotUseful) ++rejected;
  }
  return rejected;
}

// Builds the new slots completely before giving up the old ones, so a failed allocation leaves the
// present queries working. Success discards them, and query numbers handed out earlier no longer
// mean the same search.
bool VisibilityGraph::allocateQueries(std::uint32_t n) {
  Vector<_Query> fresh;
  if (!fresh.reserve(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    fresh.push(_Query{});
    if (fresh[i].pathFinder.reserve(vertexCapacity)) continue;
    for (_Query& q : fresh) q.pathFinder.release();
    fresh.freeItems();
    return false;
  }
  for (_Query& q : queries) q.pathFinder.release();
  queries.freeItems();
  queries = fresh;
  return true;
}

std::int32_t VisibilityGraph::findFreeQuery() const {
  for (std::uint32_t i = 0; i < queries.count; ++i)
    if (queries[i].inUse == 0) return static_cast<std::int32_t>(i);
  return -1;
}

// Sets up a search that stepQuery carries forward and returns its slot number, or -1 when an
// endpoint has no polygon, the ends are unusable, no slot is free or the vertices do not fit. The
// slot is marked as used only after all of that has succeeded.
std::int32_t VisibilityGraph::startQuery(const r3dV& start, const r3dV& end, const RadiusClass& cls) {
  std::int32_t startPolygon, endPolygon;
  if (!navigationGraph->findClosestPolygon(start, &startPolygon) ||
      !navigationGraph->findClosestPolygon(end, &endPolygon))
    return -1;
  if (!endpointsUsable(start, startPolygon, end, endPolygon, cls)) return -1;
  std::int32_t index = findFreeQuery();
  if (index < 0) return -1;
  _Query& q = queries[static_cast<std::uint32_t>(index)];
  // A slot's earlier vertices are reused only when they are temporaries.
  auto temporary = [&](std::int32_t v) {
    // After a reset the stored numbers can lie beyond the vertex count, and they must never name a
    // saved vertex, which would then be overwritten.
    return v >= static_cast<std::int32_t>(savedVertexCount) && v < static_cast<std::int32_t>(vertexCount);
  };
  if (temporary(q.start) && temporary(q.target) && q.start != q.target) {
    vertices[q.start].value = Vertex{startPolygon, -1, start, {1, 0, 0}, nullptr};
    vertices[q.target].value = Vertex{endPolygon, -1, end, {1, 0, 0}, nullptr};
    // The start's list begins empty, since connectEndpoints goes back to the saved count, which
    // has to be 0 for a temporary.
    vertices[q.start].adjacencyCount = vertices[q.start].savedAdjacencyCount = 0;
  } else if (!addEndpointVertices(start, startPolygon, end, endPolygon, &q.start, &q.target)) {
    return -1;
  }
  connectEndpoints(q.start, q.target);
  q.classIndex = cls.index;
  q.classRadius = cls.radius;
  q.inUse = 1;
  // The search starts after the links are in place and with the same class that is stored for the
  // later steps.
  q.pathFinder.startEstimated(*this, q.start, q.target, cls);
  return index;
}

int VisibilityGraph::stepQuery(std::int32_t query, Path* path) {
  _Query& q = queries[static_cast<std::uint32_t>(query)];
  // The class is rebuilt from the slot, so the caller need not keep it between steps. The query
  // number is not checked.
  return q.pathFinder.step(*this, RadiusClass{q.classIndex, q.classRadius}, q.target, path);
}

void VisibilityGraph::releaseQueries() {
  // Queries share the temporary vertices and edges, so while one is in use nothing can be reset.
  for (const _Query& q : queries)
    if (q.inUse) return;
  // Forgets the vertex numbers as well, because another query could be given the same ones after
  // the reset and two slots would then overwrite each other's endpoints.
  for (_Query& q : queries) q.start = q.target = -1;
  resetTemporaries();
}

}  // namespace nav::visgrh
