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
  // insertEndpoints then findVertexPath, with the links but the direct one
  // made only once the direct one fails its check.
  bool findRoute(const r3dV& start, std::int32_t startPolygon, const r3dV& end, std::int32_t endPolygon,
                 const RadiusClass& cls, std::int32_t* startVertex, std::int32_t* endVertex, Path* path);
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
  // cache, when given, holds the navigation graph's edge planes.
  bool findWalkPath(std::int32_t a, std::int32_t b, const RadiusClass& cls, bool check, StraightPath* path,
                    const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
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
  // Its walks and floods run on up to `threads` threads, with the same
  // graph whatever the count.
  bool build(const navgrh::PolygonMesh& mesh, navgrh::NavigationGraph* graph, std::uint32_t queryCount,
             const float* classRadii, std::uint32_t classCount, unsigned threads = 1);
  bool buildVertices(const navgrh::PolygonMesh& mesh);
  bool buildLinks(unsigned threads = 1);
  // False when no straight walk leads from a to b; a link walkable for no
  // class is left out all the same. walkLength, when given, is the length of
  // that walk, known to exist.
  bool tryAddLink(std::int32_t a, std::int32_t b, bool backToo, bool* outOfMemory,
                  const navgrh::NavigationGraph::EdgeCache* cache = nullptr, const float* walkLength = nullptr);
  // tryAddLink's two halves: the link of that cost with its verdicts (false
  // when memory runs out), and its addition (false when a copy finds no
  // memory).
  bool makeLink(std::int32_t a, std::int32_t b, float cost, DirectLink* link,
                const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
  bool addMadeLink(std::int32_t a, std::int32_t b, const DirectLink& link, bool backToo);
  bool preprocessLinkAllClasses(std::int32_t a, std::int32_t b, DirectLink* link,
                                const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
  bool preprocessLink(std::int32_t a, std::int32_t b, const RadiusClass& cls, DirectLink::PreprocessedInfo* verdict,
                      const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
  // listed, when given, mirrors the polygons' visibility lists.
  void registerLinkPolygons(std::int32_t a, std::int32_t b,
                            navgrh::NavigationGraph::ListedVertices* listed = nullptr,
                            const navgrh::NavigationGraph::EdgeCache* planes = nullptr);
  // The ground-plane segment from a to b that registerLinkPolygons floods with.
  navgrh::NavigationGraph::Crossing crossingOf(std::int32_t a, std::int32_t b,
                                               navgrh::NavigationGraph::ListedVertices* listed,
                                               const navgrh::NavigationGraph::EdgeCache* planes) const;
  void linkVerticesToPolygons(navgrh::NavigationGraph::ListedVertices* listed = nullptr,
                              const navgrh::NavigationGraph::EdgeCache* cache = nullptr, unsigned threads = 1);
  bool shrinkVisibilityLists();
  std::uint32_t maxDegree() const;
  // Whether the build's walks may go eight to a 256-bit register where the
  // processor has them (the default); off, they go four to a 128-bit one.
  // The graph is the same either way.
  static void allowWideWalks(bool allowed);
  // The two offset directions of corner c between its neighbours p and q:
  // each 1 along the outward bisector and 1 along one edge's normal.
  static bool offsetDirections(const r3dV& c, const r3dV& p, const r3dV& q, r3dV* first, r3dV* second);

  // What the route queries look up on a graph whose saved vertices and links
  // no longer change (a loaded one), made once: each corner's two edge
  // normals for cornerRejects, the corner vertices of each polygon in index
  // order for connectEndpoints, the owners, and each corner's points for
  // each of the graph's classes. Obstacles may still switch.
  class QueryTables {
   public:
    // Walks and floods the navigation graph for every corner and class, so
    // that graph's own tables should be attached first.
    explicit QueryTables(VisibilityGraph& graph);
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
    // A saved vertex's owner slot; none past the saved vertices.
    const AvoidableObstacle* const* owner(std::int32_t vertex) const {
      return vertex >= 0 && static_cast<std::size_t>(vertex) < owners_.size()
                 ? &owners_[static_cast<std::size_t>(vertex)]
                 : nullptr;
    }

    // A corner's points for one class, as vertexPosition gives them: offset
    // by the radius (at) and by the radius and the route extra (route, with
    // the polygon its walk reaches, -1 when it fails), and what blocks the
    // route point on the ground for the radius: the walls, or one of the
    // listed obstacles while active.
    struct alignas(64) ClassCorner {
      r3dV at, na, nb, route;
      std::int32_t routePolygon;
      std::uint32_t firstBlocker, blockerCount;
      bool wallsBlock;
      bool owned;  // the corner has an owner
    };
    // None for a free point, a vertex past the saved ones or a class of
    // another radius.
    const ClassCorner* corner(std::int32_t vertex, const RadiusClass& cls) const {
      if (cls.index < 0 || static_cast<std::size_t>(cls.index) >= radii_.size() ||
          radii_[static_cast<std::size_t>(cls.index)] != cls.radius || vertex < 0 ||
          static_cast<std::uint32_t>(vertex) >= saved_)
        return nullptr;
      const ClassCorner& c =
          classCorners_[static_cast<std::size_t>(cls.index) * saved_ + static_cast<std::size_t>(vertex)];
      return c.firstBlocker == kUntabled ? nullptr : &c;
    }
    bool routeBlocked(const ClassCorner& c) const;
    // Asks for the line of corner's entry, of a class corner() serves.
    void prefetch(std::int32_t vertex, const RadiusClass& cls) const {
      auto k = static_cast<std::size_t>(cls.index), v = static_cast<std::size_t>(vertex);
      if (cls.index >= 0 && k < radii_.size() && static_cast<std::uint32_t>(vertex) < saved_)
        __builtin_prefetch(&classCorners_[k * saved_ + v]);
    }

    // isBlocked of one vertex's route point, kept during one search only:
    // obstacles do not switch meanwhile.
    struct HeldBlock {
      std::int32_t vertex = -1;
      int blocked = -1;  // -1 not yet asked
    };
    HeldBlock& held() const { return held_; }

    // A start link whose walk waits in a search: a bound under its key, and its edge.
    struct Waiting {
      float bound = 0;
      int fits = 0;  // walkFits from the start: 0 not asked, 1 yes, 2 no
      bool relaxed = false;  // another link reached it too
      bool passed = false;   // its walk, once walked
    };
    // One step of a search's open list, to replay it in order.
    struct Opening {
      static constexpr std::uint8_t kOpened = 0;
      static constexpr std::uint8_t kStartLink = 1;  // stands if the start's link passes
      static constexpr std::uint8_t kRelaxed = 2;    // stands if it fails
      static constexpr std::uint8_t kTaken = 3;
      std::int32_t vertex;
      std::uint8_t kind;
    };
    std::vector<Opening>& openings() const { return openings_; }
    std::vector<Waiting>& waiting() const { return waiting_; }
    // Whether a walk between two ground points surely visits too few polygons
    // for snappedLength to drop a point: then its length is at least their distance.
    bool walkFits(const r3dV& a, const r3dV& b) const;

    // Whether no saved vertex holds a query's entry: found when attached,
    // then kept by the route queries, the only ones to add entries to a
    // loaded graph's saved vertices.
    bool& clean() const { return clean_; }
    // Whether a search can mark the corners' links to its end instead of
    // making them: every saved vertex's entries saved, none naming a
    // temporary, and the visibility lists naming saved vertices only.
    bool endLinksAsMarks() const { return clean_ && local_ && listsSaved_; }
    // A saved link's verdict for a class, with its obstacles listed here;
    // none for another link, or when the link has no verdict for the class.
    struct Verdict {
      std::uint32_t status;
      float cost;
      std::uint32_t firstObstacle, obstacleCount;
    };
    const Verdict* verdict(std::int32_t edge, const RadiusClass& cls) const;
    // Whether an obstacle of its list stands.
    bool obstructed(const Verdict& v) const;
    // Whether a query's end in the polygon takes a link from the saved
    // vertex, if it takes part: listed there, with room for the entry.
    bool linksToEnd(std::int32_t polygon, std::int32_t vertex) const;
    void endLinksIn(std::int32_t polygon, std::int32_t* count) const {
      auto p = static_cast<std::size_t>(polygon);
      *count = static_cast<std::int32_t>(endFirst_[p + 1] - endFirst_[p]);
    }

   private:
    static constexpr std::uint32_t kUntabled = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoVerdict = 0xFFFFFFFFu;
    void countPolygons(const navgrh::NavigationGraph& graph);
    std::int32_t column(float x) const;
    std::int32_t row(float z) const;
    // At least the polygons whose boxes meet this box.
    std::uint32_t boxesNear(float x0, float x1, float z0, float z1) const;
    struct Normals {
      r3dV na, nb;
    };
    std::vector<Normals> normals_;
    std::vector<std::uint32_t> first_;  // per polygon into corners_, one more at the end
    std::vector<std::int32_t> corners_;
    std::vector<const AvoidableObstacle*> owners_;
    std::vector<float> radii_;
    std::uint32_t saved_ = 0;
    std::vector<ClassCorner> classCorners_;  // class by class, one per saved vertex
    std::vector<const Obstacle*> blockers_;
    mutable HeldBlock held_;
    mutable std::vector<Waiting> waiting_;  // one per vertex
    mutable std::vector<Opening> openings_;  // room for every vertex's steps
    mutable bool clean_ = false;
    bool listsSaved_ = true;
    std::uint32_t savedEdges_ = 0;
    std::vector<Verdict> verdicts_;  // class by class, one per saved link
    std::vector<const Obstacle*> verdictObstacles_;
    std::vector<std::uint32_t> endFirst_;  // per polygon into endVertices_, one more at the end
    std::vector<std::int32_t> endVertices_;
    // The polygons' boxes counted by the grid cell of their low corner,
    // summed from the grid's low corner.
    bool fewPolygons_ = false;
    float minX_ = 0, minZ_ = 0, cell_ = 1, perCell_ = 1, reach_ = 0, margin_ = 0;
    std::int32_t columns_ = 0, rows_ = 0;
    std::uint32_t wide_ = 0;
    std::vector<std::uint32_t> sums_;  // (rows_ + 1) x (columns_ + 1)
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
  // The links of connectEndpoints but the direct one.
  void connectCorners(std::int32_t s, std::int32_t e);
  // pathFinder.run from s to e over the tables, the start's walks deferred.
  // With marks the corners' links are not made: the start's are visited
  // from the lists and those to e looked up in the tables.
  bool runDeferringWalks(const RadiusClass& cls, std::int32_t s, std::int32_t e, bool marks, Path* path);
  // Whether the edges have room for every link connectEndpoints could make.
  bool endLinksFit(std::int32_t s, std::int32_t e) const;
  // isBlocked of a vertex's route point on the ground, at its route polygon.
  bool routeBlocked(std::int32_t vertex, std::int32_t polygon, const r3dV& at, const RadiusClass& cls);
  bool hasEntryTo(std::int32_t from, std::int32_t to) const;
  void linkOneWay(std::int32_t from, std::int32_t to);
  // Both vertices of a corner, or none when either cannot be placed.
  void addCornerPair(const r3dV& c, const r3dV& p, const r3dV& q, std::int32_t corner, AvoidableObstacle* owner);
  // The straight walk between two stored positions, radius 0, no checks.
  bool straightWalk(std::int32_t a, std::int32_t b, StraightPath* path,
                    const navgrh::NavigationGraph::EdgeCache* cache = nullptr);
};

}  // namespace nav::visgrh
