#pragma once

#include <cstdint>
#include <vector>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/grh/graph.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/obstacle.h"
#include "nav/ptr.h"
#include "nav/r3dv_record.h"
#include "nav/straight_path.h"
#include "nav/vector.h"

// Corners of the walkable area's border and of its obstacles, linked where
// they see each other, with one verdict per agent radius class on each link.
namespace nav::visgrh {

struct Vertex {
  static constexpr const char* kRttiName = "nav::visgrh::Vertex";
  template <typename F>
  static void fields(F& f) {
    f(&Vertex::polygon, &Vertex::corner, &Vertex::position, &Vertex::direction, &Vertex::owner);
  }
  std::int32_t polygon = -1;  // the navigation polygon it lies in
  // The corner: of the owner's outline, or of the navigation graph's points
  // without owner; -1 for a free point.
  std::int32_t corner = -1;
  r3dV position{};
  r3dV direction{1, 0, 0};  // the corner's offset per unit of radius
  AvoidableObstacle* owner = nullptr;
};

struct DirectLink {
  static constexpr const char* kRttiName = "nav::visgrh::DirectLink";
  template <typename F>
  static void fields(F& f) {
    f(&DirectLink::cost, &DirectLink::perClass);
  }

  // The link's verdict for one radius class.
  struct PreprocessedInfo {
    static constexpr const char* kRttiName = "nav::visgrh::DirectLink::PreprocessedInfo";
    template <typename F>
    static void fields(F& f) {
      f(&PreprocessedInfo::status, &PreprocessedInfo::cost, &PreprocessedInfo::obstacles);
    }
    std::uint32_t status = 1;  // 0 walkable, 1 no straight walk, 2 not useful
    float cost = 0;
    Vector<Ptr<Obstacle>> obstacles;  // those that can block the walk
  };

  // Copies carry verdicts and obstacle lists of their own, so the graph that
  // holds a link frees them with freeVerdicts; a move hands them over.
  DirectLink() = default;
  DirectLink(const DirectLink&) = delete;
  DirectLink& operator=(const DirectLink&) = delete;
  DirectLink(DirectLink&& other) noexcept { *this = static_cast<DirectLink&&>(other); }
  DirectLink& operator=(DirectLink&& other) noexcept {
    cost = other.cost;
    perClass = other.perClass;
    other.perClass = {};
    return *this;
  }

  // Written into a fresh slot: verdicts the slot held are dropped, not freed,
  // since a loaded link's arrays belong to its image. False, with the slot
  // left as it was, when memory runs out.
  bool copyFrom(const DirectLink& other);
  // n verdicts of status 1 with empty obstacle lists; false when memory runs out.
  bool reserveVerdicts(std::uint32_t n);
  // Each verdict's obstacle list, then the verdicts.
  void freeVerdicts();

  float cost = 0;
  Vector<PreprocessedInfo> perClass;  // one per radius class; empty for a query's links
};

class VisibilityGraph;

// The agent size class of a query: index -1 when no class fits, then the
// agent's own radius. It is the best-first search's link check and estimate.
struct RadiusClass {
  std::int32_t index = -1;
  float radius = 0;

  // Writes the link's cost when it passes.
  bool checkLink(VisibilityGraph& graph, std::int32_t from, std::int32_t to, DirectLink& link) const;
  float estimate(VisibilityGraph& graph, std::int32_t a, std::int32_t b) const;
};

class VisibilityGraph : public grh::Graph<Vertex, DirectLink> {
 public:
  static constexpr const char* kRttiName = "nav::visgrh::VisibilityGraph";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<grh::Graph<Vertex, DirectLink>>, &VisibilityGraph::queries, &VisibilityGraph::radiusClasses,
      &VisibilityGraph::navigationGraph);
  }

  // A slot for one incremental search with a search state of its own.
  struct _Query {
    static constexpr const char* kRttiName = "nav::visgrh::VisibilityGraph::_Query";
    template <typename F>
    static void fields(F& f) {
      f(&_Query::inUse, &_Query::start, &_Query::target, &_Query::classIndex, &_Query::classRadius,
        &_Query::pathFinder);
    }
    // A loaded slot is free and its search not started.
    void forget() {
      inUse = 0;
      pathFinder.forget();
    }
    std::uint32_t inUse = 0;
    std::int32_t start = -1;
    std::int32_t target = -1;
    std::int32_t classIndex = -1;
    float classRadius = 0;
    PathFinder pathFinder;
  };

  VisibilityGraph() = default;
  explicit VisibilityGraph(const datacompile::FieldVisitor& v) : Graph(v) {}
  // For a built graph: frees the links' verdicts, the queries and the classes.
  ~VisibilityGraph() override;

  const char* getTypeName() const override { return kRttiName; }

  // Route queries: two temporary vertices above the saved counts, a search,
  // and resetTemporaries to drop them again.
  RadiusClass selectRadiusClass(float radius) const;
  bool insertEndpoints(const r3dV& start, std::int32_t startPolygon, const r3dV& end, std::int32_t endPolygon,
                       const RadiusClass& cls, std::int32_t* startVertex, std::int32_t* endVertex);
  bool endpointsUsable(const r3dV& start, std::int32_t startPolygon, const r3dV& end, std::int32_t endPolygon,
                       const RadiusClass& cls);
  bool addEndpointVertices(const r3dV& start, std::int32_t startPolygon, const r3dV& end, std::int32_t endPolygon,
                           std::int32_t* startVertex, std::int32_t* endVertex);
  bool connectEndpoints(std::int32_t s, std::int32_t e);
  bool findVertexPath(std::int32_t start, std::int32_t end, const RadiusClass& cls, Path* path);
  void findPathThrough(const Path& vertexPath, const RadiusClass& cls, bool walk, StraightPath* out);
  void resetTemporaries();
  std::uint32_t countRejectedLinks(const RadiusClass& cls) const;

  // Vertex geometry: a corner stands off its point by the class radius + extra.
  bool vertexPosition(std::int32_t vertex, const RadiusClass& cls, r3dV* out, std::int32_t* polygon, float extra);
  float vertexDistance(std::int32_t a, std::int32_t b, const RadiusClass& cls);
  bool cornerRejects(std::int32_t from, std::int32_t corner, const RadiusClass& cls, float tolerance);
  bool linkRejected(std::int32_t a, std::int32_t b, const RadiusClass& cls);

  bool findDirectLink(std::int32_t start, std::int32_t end, const RadiusClass& cls, Path* path);
  bool walkBetween(std::int32_t a, std::int32_t b, const RadiusClass& cls, bool walk, StraightPath* path);
  bool findWalkPath(std::int32_t a, std::int32_t b, const RadiusClass& cls, bool check, StraightPath* path);
  // findWalkPath with the check, giving the path's snappedLength only.
  bool findWalkLength(std::int32_t a, std::int32_t b, const RadiusClass& cls, float* length);
  float snappedLength(const StraightPath& path) const;

  // Incremental searches, each in a query slot with its own search state.
  bool allocateQueries(std::uint32_t n);
  std::int32_t findFreeQuery() const;
  std::int32_t startQuery(const r3dV& start, const r3dV& end, const RadiusClass& cls);
  int stepQuery(std::int32_t query, Path* path);
  void releaseQueries();

  // The build of the level tools, over a navigation graph with its
  // obstacles placed; the mesh is the one the navigation graph was built on.
  bool build(const navgrh::PolygonMesh& mesh, navgrh::NavigationGraph* graph, std::uint32_t queryCount,
             const float* classRadii, std::uint32_t classCount);
  bool buildVertices(const navgrh::PolygonMesh& mesh);
  bool buildLinks();
  // False when no straight walk leads from a to b; a link walkable for no
  // class is left out all the same. walkLength, when given, is the length of
  // that walk, known to exist.
  bool tryAddLink(std::int32_t a, std::int32_t b, bool backToo, bool* outOfMemory,
                  const navgrh::NavigationGraph::EdgeCache* cache = nullptr, const float* walkLength = nullptr);
  bool preprocessLinkAllClasses(std::int32_t a, std::int32_t b, DirectLink* link);
  bool preprocessLink(std::int32_t a, std::int32_t b, const RadiusClass& cls, DirectLink::PreprocessedInfo* verdict);
  // listed, when given, mirrors the polygons' visibility lists.
  void registerLinkPolygons(std::int32_t a, std::int32_t b,
                            navgrh::NavigationGraph::ListedVertices* listed = nullptr,
                            const navgrh::NavigationGraph::EdgeCache* planes = nullptr);
  void linkVerticesToPolygons(navgrh::NavigationGraph::ListedVertices* listed = nullptr,
                              const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
  bool shrinkVisibilityLists();
  std::uint32_t maxDegree() const;
  // The two offset directions of corner c between its neighbours p and q:
  // each 1 along the outward bisector and 1 along one edge's normal.
  static bool offsetDirections(const r3dV& c, const r3dV& p, const r3dV& q, r3dV* first, r3dV* second);

  // What the route queries look up on a graph whose saved vertices and links
  // no longer change (a loaded one), made once: each corner's two edge
  // normals for cornerRejects and the corner vertices of each polygon in
  // index order for connectEndpoints. Obstacles may still switch.
  class QueryTables {
   public:
    explicit QueryTables(const VisibilityGraph& graph);
    // Detached from the graph it serves, if it still is.
    ~QueryTables();
    QueryTables(const QueryTables&) = delete;
    QueryTables& operator=(const QueryTables&) = delete;
    // The corner's normals, false when the vertex has none listed.
    bool normals(std::int32_t vertex, const r3dV** na, const r3dV** nb) const;
    // The saved corner vertices lying in the polygon.
    const std::int32_t* cornersIn(std::int32_t polygon, std::int32_t* count) const;
    // No saved adjacency entry names a temporary vertex, so entries to a
    // temporary lie above the saved counts.
    bool savedEntriesStaySaved() const { return local_; }

   private:
    struct Normals {
      r3dV na, nb;
    };
    std::vector<Normals> normals_;
    std::vector<std::uint32_t> first_;  // per polygon into corners_, one more at the end
    std::vector<std::int32_t> corners_;
    bool local_ = true;
  };
  // The tables the queries use for this graph from now on, none to stop;
  // they serve it until either goes, and only while its vertex array and
  // saved count are the ones they were made for.
  void attachQueryTables(const QueryTables* tables) const;
  const QueryTables* queryTables() const;

  Vector<_Query> queries;
  Vector<float> radiusClasses;
  navgrh::NavigationGraph* navigationGraph = nullptr;

 private:
  // The corner's own point: of its owner's outline, else of the navigation graph.
  r3dV cornerPoint(const Vertex& v) const;
  // Both route positions (extra 0.05) with their polygons, on the ground.
  bool routeEnds(std::int32_t a, std::int32_t b, const RadiusClass& cls, r3dV* pa, std::int32_t* polygonA, r3dV* pb,
                 std::int32_t* polygonB);
  bool takesPart(std::int32_t v) const;
  bool hasEntryTo(std::int32_t from, std::int32_t to) const;
  void linkOneWay(std::int32_t from, std::int32_t to);
  // Both vertices of a corner, or none when either cannot be placed.
  void addCornerPair(const r3dV& c, const r3dV& p, const r3dV& q, std::int32_t corner, AvoidableObstacle* owner);
  // The straight walk between two stored positions, radius 0, no checks.
  bool straightWalk(std::int32_t a, std::int32_t b, StraightPath* path,
                    const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
};

}  // namespace nav::visgrh
