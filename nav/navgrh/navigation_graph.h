#pragma once

#include <cstdint>
#include <vector>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/collision_set.h"
#include "nav/grh/graph.h"
#include "nav/navgrh/edge_plane_set.h"
#include "nav/navgrh/navigation_source.h"
#include "nav/navgrh/polygon_mesh.h"
#include "nav/obstacle.h"
#include "nav/ptr.h"
#include "nav/r3dv_record.h"
#include "nav/straight_path.h"
#include "nav/vector.h"
#include "nav/voxel_grid.h"

// The walkable area: convex polygons joined by links for their shared
// borders, the corner points they index, a grid for point lookups and the
// obstacles placed on polygons and borders.
namespace nav::navgrh {

// One polygon's side of a border with a neighbour.
struct DirectLink {
  static constexpr const char* kRttiName = "nav::navgrh::DirectLink";
  template <typename F>
  static void fields(F& f) {
    f(&DirectLink::edge, &DirectLink::obstacle);
  }

  // The border's two corners, as the polygon owning the adjacency entry lists them.
  struct Edge {
    static constexpr const char* kRttiName = "nav::navgrh::DirectLink::Edge";
    template <typename F>
    static void fields(F& f) {
      f(&Edge::point0, &Edge::point1);
    }
    std::int32_t point0 = -1;
    std::int32_t point1 = -1;
  };

  Edge edge;
  UnavoidableObstacle* obstacle = nullptr;  // standing on the border
};

// Convex, clockwise seen from above, through its first corner with its normal.
struct Polygon {
  static constexpr const char* kRttiName = "nav::navgrh::Polygon";
  template <typename F>
  static void fields(F& f) {
    f(&Polygon::normal, &Polygon::corners, &Polygon::obstacles, &Polygon::visibleVertices, &Polygon::collision);
  }
  // The edge-plane sets and corner copies of the queries hold this many.
  static constexpr std::uint32_t kMaxCorners = EdgePlaneSet::kCapacity;

  r3dV normal{0, 1, 0};
  Vector<std::int32_t> corners;         // indices into the graph's points
  Vector<Ptr<Obstacle>> obstacles;      // avoidable obstacles overlapping it
  Vector<std::uint32_t> visibleVertices;  // visibility vertices a query point here links to
  CollisionSet collision;               // walls along its boundary
};

// The corner positions of one polygon, in ring order.
struct PolygonVertices {
  std::int32_t count = 0;
  r3dV points[Polygon::kMaxCorners];
};

// The nearest hit of a swept circle; a hit counts only when strictly nearer.
struct SweepHit {
  static constexpr float kNone = 2000000.0f;
  bool record(float d, const r3dV& at, const r3dV& n) {
    if (!(d < distance)) return false;
    hit = true;
    distance = d;
    point = at;
    normal = n;
    return true;
  }
  bool merge(const SweepHit& other) { return other.hit && record(other.distance, other.point, other.normal); }

  bool hit = false;
  float distance = kNone;
  r3dV point{};
  r3dV normal{0, 0, 1};
};

// Two circles of one radius joined by a tangent line; angles in radians as
// atan2(-z, x) about each centre.
struct TangentRecord {
  r3dV centre1{}, centre2{};
  float angle1 = 0, sweep1 = 0, angle2 = 0, sweep2 = 0;
};

class NavigationGraph;

// Accepts a free-point candidate that a straight walk from the origin reaches.
class ClosestPointChecker : public CollisionSet::ExternalChecker {
 public:
  ClosestPointChecker(NavigationGraph* graph, const r3dV& origin, std::int32_t polygon)
      : graph_(graph), origin_(origin), polygon_(polygon) {}
  bool accept(const r3dV& point) override;

 private:
  NavigationGraph* graph_;
  r3dV origin_;
  std::int32_t polygon_;
};

// Every query works in the ground plane (x, z) and answers false with its
// outputs untouched when it finds nothing; none allocates. The collision
// sets are rewritten for each query's radius, so queries are not const.
class NavigationGraph : public grh::Graph<Polygon, DirectLink> {
 public:
  static constexpr const char* kRttiName = "nav::navgrh::NavigationGraph";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<grh::Graph<Polygon, DirectLink>>, &NavigationGraph::points, &NavigationGraph::polygonObstacles,
      &NavigationGraph::borderObstacles, &NavigationGraph::grid);
  }

  NavigationGraph() = default;
  explicit NavigationGraph(const datacompile::FieldVisitor& v) : Graph(v) {}
  // For a built graph: deletes the obstacles of both lists and frees the
  // grid, the points and each polygon's own arrays.
  ~NavigationGraph() override;

  const char* getTypeName() const override { return kRttiName; }

  // The shapes the searches flood with.
  struct Circle {
    r3dV centre;
    float radius;
  };
  // Which vertices each polygon's visibility list holds, one bit a pair, so
  // that the build's many insertions need no scan of the lists.
  class ListedVertices {
   public:
    ListedVertices(const NavigationGraph& graph, std::uint32_t vertices);
    bool has(std::uint32_t polygon, std::uint32_t v) const {
      return v < vertices_ && (bits_[polygon * words_ + v / 64] >> (v % 64) & 1) != 0;
    }
    void set(std::uint32_t polygon, std::uint32_t v) {
      if (v < vertices_) bits_[polygon * words_ + v / 64] |= std::uint64_t{1} << (v % 64);
    }

   private:
    std::uint32_t vertices_;
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
  };
  class EdgeCache;
  class QueryTables;
  // A segment between two visibility vertices and the polygons they lie in;
  // listed, when given, mirrors the visibility lists, and planes, when
  // given, holds every polygon's edges.
  struct Crossing {
    r3dV from, to;
    std::int32_t fromVertex, toVertex;
    std::int32_t fromPolygon, toPolygon;
    ListedVertices* listed = nullptr;
    const EdgeCache* planes = nullptr;
  };
  // The borders through which the crossing's line enters and leaves one
  // polygon: found once, then asked for each of its links.
  struct CrossedBorders {
    bool crosses(const DirectLink& link) const {
      auto is = [&link](const DirectLink::Edge& e) {
        return e.point0 == link.edge.point0 && e.point1 == link.edge.point1;
      };
      return (entered && is(enter)) || (left && is(leave));
    }
    std::int32_t polygon = -1;
    bool entered = false, left = false;
    DirectLink::Edge enter, leave;
  };
  void crossedBorders(std::int32_t polygon, const Crossing& crossing, CrossedBorders* out) const;
  // Whether the crossing's line enters or leaves the polygon through the
  // border the link stands for.
  bool lineCrossesBorder(std::int32_t polygon, const DirectLink& link, const Crossing& crossing) const;
  // Lists the crossing's vertices in the polygon's visibility list, each
  // except in its own polygon, while the list has room.
  void listCrossingVertices(std::int32_t polygon, const Crossing& crossing);
  // Lists v in the polygon's visibility list unless it is there or the list
  // is full; listed, when given, mirrors the lists.
  void listVisibleOnce(std::int32_t polygon, std::uint32_t v, ListedVertices* listed);

  // Polygon data.
  void getPolygonVertices(std::int32_t polygon, PolygonVertices* out) const;
  void getPolygonEdges(std::int32_t polygon, EdgePlaneSet* out) const;
  void projectOntoPolygon(const r3dV& p, std::int32_t polygon, r3dV* out) const;
  bool findClosestPolygon(const r3dV& p, std::int32_t* polygon, r3dV* landed) const;
  bool findClosestPolygon(const r3dV& p, std::int32_t* polygon) const;
  bool findClosestPolygonFrom(const r3dV& p, const r3dV& direction, float distance, r3dV* out,
                              std::int32_t* polygon) const;
  bool findPolygonNear(const r3dV& p, float radius, r3dV* out, std::int32_t* polygon) const;
  bool findPolygonAlong(const r3dV& p, const r3dV& q, std::int32_t* polygon, r3dV* hit) const;
  void snapPathToPolygons(StraightPath* path) const;
  // The length snapPathToPolygons gives a path of these points, added one
  // by one; the points past a path's capacity are dropped as a path drops them.
  class SnappedLength {
   public:
    explicit SnappedLength(const NavigationGraph& graph) : graph_(graph), tables_(graph.queryTables()) {}
    void add(const r3dV& position, std::int32_t polygon);
    float length() const { return length_; }

   private:
    const NavigationGraph& graph_;
    const QueryTables* tables_;
    std::int32_t count_ = 0;
    r3dV last_{};
    float length_ = 0;
  };
  // The grid cell under p, -1 for none.
  std::int32_t cellOf(const r3dV& p) const;
  bool circleTouchesPolygon(std::int32_t polygon, const r3dV& centre, float radius) const;

  // Reachability and blocking.
  bool polygonsConnected(std::int32_t from, std::int32_t to);
  bool polygonBlockedByCircle(std::int32_t polygon, const r3dV& centre, float radius);
  bool polygonBlockedBySweep(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius);
  bool isBlocked(std::int32_t polygon, const r3dV& p, float radius);
  // What isBlocked answers from, whichever obstacles stand: whether walls in
  // its flood hold p, and each obstacle there whose set holds it.
  bool blockersOf(std::int32_t polygon, const r3dV& p, float radius, std::vector<const Obstacle*>* obstacles);
  bool isPointBlocked(const r3dV& p, float radius);
  void collectCircleObstacles(std::int32_t polygon, const r3dV& centre, float radius, Vector<Ptr<Obstacle>>* list);
  void collectSegmentObstacles(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius,
                               Vector<Ptr<Obstacle>>* list);
  // The parts near p of the polygon's walls and of its active obstacles.
  void collectPolygonParts(std::int32_t polygon, const r3dV& p, float radius, float maxDistance,
                           CollisionSet::PartList* list);

  // Switch the first obstacle of that name (exact bytes); false when none has it.
  bool enableObstacle(const char* name);
  bool disableObstacle(const char* name);

  bool placePointInPolygon(std::int32_t polygon, const r3dV& p, float radius, float searchDistance, r3dV* out,
                           std::int32_t* outPolygon);
  bool placePoint(const r3dV& p, float radius, float searchDistance, r3dV* out, std::int32_t* outPolygon);

  // Every polygon's edge planes made once, for the build's many walks and a
  // loaded graph's queries; the same planes getPolygonEdges makes, each with
  // the adjacency entry crossPolygon finds for it.
  class EdgeCache {
   public:
    explicit EdgeCache(const NavigationGraph& graph);
    EdgePlaneSpan edges(std::int32_t polygon) const {
      auto p = static_cast<std::size_t>(polygon);
      return columns_.span(planes_.data(), first_[p], static_cast<std::int32_t>(first_[p + 1] - first_[p]));
    }
    // The polygon's first adjacency entry whose link stands for that edge, in
    // its order; -1 for the edge of the walkable area.
    std::int32_t exit(std::int32_t polygon, std::int32_t edge) const {
      return exits_[first_[static_cast<std::size_t>(polygon)] + static_cast<std::size_t>(edge)];
    }

   private:
    std::vector<EdgePlane> planes_;
    EdgePlaneColumns columns_;
    std::vector<std::int32_t> exits_;
    std::vector<std::uint32_t> first_;
  };

  // What the queries look up on a graph whose polygons and links no longer
  // change (a loaded one), made once: the edge planes, each polygon's plane
  // and which polygons the links join at all. Obstacles may still switch.
  class QueryTables {
   public:
    explicit QueryTables(const NavigationGraph& graph);
    // Detached from the graph it serves, if it still is.
    ~QueryTables();
    QueryTables(const QueryTables&) = delete;
    QueryTables& operator=(const QueryTables&) = delete;
    const EdgeCache& edges() const { return edges_; }
    // A polygon's first corner and normal; false for one without corners.
    bool ground(std::int32_t polygon, const r3dV** point, const r3dV** normal) const {
      const Ground& g = grounds_[static_cast<std::size_t>(polygon)];
      *point = &g.point;
      *normal = &g.normal;
      return g.cornered;
    }
    // 1 when a walk over links reaches to from from, 0 when none does, -1
    // when only a search can tell (links with obstacles).
    int connected(std::int32_t from, std::int32_t to) const;
    // circleTouchesPolygon from the polygon's copied corners, with circles
    // clearly off its bounding box turned away first.
    bool circleTouches(std::int32_t polygon, const r3dV& centre, float radius) const;

   private:
    struct Ground {
      r3dV point, normal;
      bool cornered;
    };
    struct Ring {
      std::uint32_t first, count;
      float minX, maxX, minZ, maxZ;
    };
    EdgeCache edges_;
    std::vector<Ground> grounds_;
    std::vector<Ring> rings_;
    std::vector<r3dV> corners_;
    std::vector<std::uint32_t> component_;  // joined by links either way
    bool exact_ = false;                    // every link runs both ways and none has an obstacle
  };
  // The tables the queries use for this graph from now on, none to stop;
  // they serve it until either goes, and only while its polygon array and
  // count are the ones they were made for.
  void attachQueryTables(const QueryTables* tables) const;
  const QueryTables* queryTables() const;

  // Walking: straight lines from polygon to polygon through shared borders.
  // The walks take the polygons' planes from cache when given.
  bool crossPolygon(std::int32_t* polygon, r3dV* point, const r3dV& goal, std::int32_t* adjacency,
                    const EdgeCache* cache = nullptr) const;
  bool walkToward(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t* finalPolygon,
                  float radius, bool sweepCheck, StraightPath* path);
  bool buildWalkPath(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t goalPolygon,
                     float radius, bool sweepCheck, StraightPath* path, const EdgeCache* cache = nullptr);
  // The snapped length of the path buildWalkPath would write, without the path.
  bool buildWalkLength(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t goalPolygon,
                       float radius, bool sweepCheck, float* length);
  bool walkFromPoint(const r3dV& from, const r3dV& goal, float radius, bool sweepCheck, StraightPath* path);
  bool isWalkBlocked(const r3dV& from, const r3dV& goal, float radius);
  void walkAppend(const PathPoint& from, const r3dV& goal, float radius, StraightPath* path);
  bool rewalkPath(const StraightPath& path, float radius, StraightPath* out);

  // Sweeps and rays of a circle against walls and active obstacles.
  bool sweepHit(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius, SweepHit* hit);
  bool sweepFlood(std::int32_t polygon, const r3dV& from, const r3dV& to, float radius, SweepHit* hit);
  bool raycast(const r3dV& from, std::int32_t polygon, const r3dV& to, float radius, SweepHit* hit);
  bool raycastFromPoint(const r3dV& from, const r3dV& to, float radius, SweepHit* hit);

  // Smoothing of corner paths for a turning circle. Headings whose three
  // components are all below 1e-6 count as absent; path and out may be one.
  void smoothPath(const StraightPath& path, float agentRadius, const r3dV& startHeading, const r3dV& endHeading,
                  float maxTurn, float arcStep, const float* turnRadii, std::int32_t radiusCount, StraightPath* out);
  // The turns below build from, arc points and to, and keep the result only
  // when it re-walks for the agent radius (rewalkPath).
  struct Turn {
    float maxTurn;
    float agentRadius;
    float arcStep;
  };
  bool turnSegment(const PathPoint& from, const PathPoint& to, const r3dV& startHeading, const r3dV& endHeading,
                   const Turn& turn, const float* turnRadii, std::int32_t radiusCount, StraightPath* out);
  bool turnSegmentToward(const PathPoint& from, const PathPoint& to, const r3dV& following, const r3dV& startHeading,
                         const Turn& turn, const float* turnRadii, std::int32_t radiusCount, StraightPath* out);
  bool oneArcTurn(const PathPoint& from, const PathPoint& to, const r3dV& heading, const Turn& turn, float turnRadius,
                  StraightPath* out);
  bool oneArcToward(const PathPoint& from, const PathPoint& to, const r3dV& following, const Turn& turn,
                    float turnRadius, StraightPath* out);
  bool twoArcTurn(const PathPoint& start, const PathPoint& end, const r3dV& startHeading, const r3dV& endHeading,
                  const Turn& turn, float turnRadius, StraightPath* out);
  static bool twoCircleTangents(const r3dV& start, const r3dV& end, const r3dV& startHeading, const r3dV& endHeading,
                                float r, bool side1, bool side2, TangentRecord* out);
  // Points of the arc from startAngle + sweep back toward startAngle, one a
  // step; false, adding nothing, for an arc shorter than a step.
  static bool arcPoints(const r3dV& centre, float r, float startAngle, float sweep, float step, StraightPath* path);

  // The build of the level tools; the game loads built graphs.
  // buildFromSource refuses polygons of fewer than 3 or more than 50 corners.
  bool buildFromSource(const NavigationSource& source, float cellSizeX, float cellSizeZ);
  bool build(const NavigationSource& source, const PolygonMesh& mesh, float cellSizeX, float cellSizeZ);
  // Room in the graph's lists and every polygon's for the obstacles to come.
  bool reserveObstacles(std::uint32_t avoidable, std::uint32_t unavoidable);
  // Attach and list an obstacle, which the graph then owns; false, the
  // obstacle still the caller's, when it cannot be attached or listed.
  bool addBorderObstacle(UnavoidableObstacle* obstacle, float radius);
  bool addPolygonObstacle(AvoidableObstacle* obstacle, float radius);
  // Once the border obstacles are placed: each gets its wall, two movable
  // planes facing both ways on the first border line it stands on.
  bool addBorderObstacleWalls();
  // The bisector at corner c between its neighbours p and q, pointing into
  // the smaller angle; square to the edge at a straight corner.
  static void cornerDirection(const r3dV& c, const r3dV& p, const r3dV& q, r3dV* out);

  Vector<r3dV> points;
  Vector<Ptr<Obstacle>> polygonObstacles;  // avoidable
  Vector<Ptr<Obstacle>> borderObstacles;   // unavoidable
  VoxelGrid grid;

 private:
  struct BorderEdge;
  bool buildPoints(const NavigationSource& source);
  bool buildPolygons(const NavigationSource& source);
  bool buildGrid(const NavigationSource& source, float cellSizeX, float cellSizeZ);
  bool buildLinks(const NavigationSource& source, const PolygonMesh& mesh);
  bool buildWalls(const PolygonMesh& mesh);
  void addWallPart(std::int32_t polygon, const BorderEdge& edge);
  void addFanPart(std::int32_t polygon, const BorderEdge& edge, const r3dV& leaving, const r3dV& arriving);
  DirectLink& linkOf(std::int32_t edge) { return edges[edge].link; }
  const DirectLink& linkOf(std::int32_t edge) const { return edges[edge].link; }
  bool walk(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t* finalPolygon, float radius,
            bool sweepCheck, StraightPath* path, const EdgeCache* cache = nullptr);
  // The walk's points go to add (position, polygon, obstacle of the border crossed).
  template <typename Add>
  bool walkPoints(const r3dV& from, std::int32_t fromPolygon, const r3dV& goal, std::int32_t* finalPolygon,
                  float radius, bool sweepCheck, Add&& add, const EdgeCache* cache = nullptr);
  bool setObstacle(const char* name, std::uint32_t active);
  template <typename Test>
  bool anySet(std::int32_t polygon, bool all, Test&& test);
};

// Runs test on the polygon's walls, then on the sets of its obstacles and
// of the obstacles on its borders (the active ones only, unless all);
// stops at the first that answers true. Obstacle lists hold the class their
// list is for: the importer checks it.
template <typename Test>
inline bool NavigationGraph::anySet(std::int32_t polygon, bool all, Test&& test) {
  _Vertex& v = vertices[polygon];
  if (test(v.value.collision, nullptr)) return true;
  for (const Ptr<Obstacle>& o : v.value.obstacles)
    if ((all || o->isActive()) && test(static_cast<AvoidableObstacle*>(o.get())->collisionSet, o.get())) return true;
  for (std::int32_t k = 0; k < v.adjacencyCount; ++k) {
    UnavoidableObstacle* gate = edges[v.adjacency[k].edge].link.obstacle;
    if (gate && (all || gate->isActive()) && test(gate->collisionSet, gate)) return true;
  }
  return false;
}

}  // namespace nav::navgrh
