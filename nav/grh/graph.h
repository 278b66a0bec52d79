#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "nav/vector.h"

// A directed graph of vertices and links in flat arrays, with one embedded
// search state: the base of the navigation and visibility graphs. Every
// array lies at its capacity, so the room past the counts (temporary
// vertices, search records) needs no allocation. Each nested record is named
// with the graph's two arguments.
namespace grh {

template <typename V, typename L>
class Graph {
 public:
  // Cost of a vertex no search has reached.
  static constexpr float kUnreached = 2000000.0f;

  // One outgoing link: the neighbour reached and the edge used.
  struct _AdjVertex {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = "grh::Graph::_AdjVertex";
    template <typename F>
    static void fields(F& f) {
      f(&_AdjVertex::vertex, &_AdjVertex::edge);
    }
    std::int32_t vertex = -1;
    std::int32_t edge = -1;
  };

  struct _Vertex {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = "grh::Graph::_Vertex";
    template <typename F>
    static void fields(F& f) {
      f(&_Vertex::value, &_Vertex::adjacencyCapacity, &_Vertex::adjacencyCount, &_Vertex::savedAdjacencyCount,
        datacompile::counted(&_Vertex::adjacency, &_Vertex::adjacencyCapacity));
    }
    V value;
    std::int32_t adjacencyCapacity = 0;
    std::int32_t adjacencyCount = 0;
    std::int32_t savedAdjacencyCount = 0;  // the count of the built graph
    _AdjVertex* adjacency = nullptr;
  };

  struct _Edge {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = "grh::Graph::_Edge";
    template <typename F>
    static void fields(F& f) {
      f(&_Edge::link);
    }
    L link;
  };

  struct PathFindingData {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = "grh::Graph::PathFindingData";
    template <typename F>
    static void fields(F& f) {
      f(&PathFindingData::state, &PathFindingData::parent, &PathFindingData::cost, &PathFindingData::estimate);
    }
    std::int32_t state = 0;  // 0 unvisited, 1 open, 2 closed
    std::int32_t parent = -1;
    float cost = kUnreached;
    float estimate = 0;
  };

  // Vertex indices with their capacity: the open list of a search (Queue) and
  // the vertices of a found path, from its start to its end (Path).
  template <bool kPath>
  struct IndexList {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = kPath ? "grh::Graph::Path" : "grh::Graph::Queue";
    template <typename F>
    static void fields(F& f) {
      f(&IndexList::count, &IndexList::capacity, datacompile::counted(&IndexList::items, &IndexList::capacity));
    }
    // Room for n entries, all -1, count 0; false with the old list kept
    // when memory runs out.
    bool reserve(std::uint32_t n) {
      std::int32_t* fresh = nav::detail::allocateArray<std::int32_t>(n);
      if (n != 0 && !fresh) return false;
      nav::detail::freeArray(items);
      items = fresh;
      capacity = static_cast<std::int32_t>(n);
      count = 0;
      for (std::uint32_t i = 0; i < n; ++i) items[i] = -1;
      return true;
    }
    void release() {
      nav::detail::freeArray(items);
      items = nullptr;
      count = capacity = 0;
    }
    // False when full.
    bool push(std::int32_t v) {
      if (count >= capacity) return false;
      items[count++] = v;
      return true;
    }
    std::int32_t& operator[](std::int32_t i) { return items[i]; }
    std::int32_t operator[](std::int32_t i) const { return items[i]; }

    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t* items = nullptr;
  };
  using Queue = IndexList<false>;
  using Path = IndexList<true>;

  struct PathFinder {
    using RttiArguments = std::tuple<V, L>;
    static constexpr const char* kRttiName = "grh::Graph::PathFinder";
    template <typename F>
    static void fields(F& f) {
      f(&PathFinder::recordCount, &PathFinder::current, &PathFinder::cursor,
        datacompile::counted(&PathFinder::records, &PathFinder::recordCount), &PathFinder::open);
    }
    // A loaded search starts from scratch whatever the image holds: every
    // record new and every open slot unused (see renew). Only for arrays the
    // image checks found apart from everything else.
    void forget() {
      for (std::uint32_t i = 0; i < recordCount; ++i) records[i] = PathFindingData{};
      for (std::int32_t i = 0; i < open.capacity; ++i) open.items[i] = -1;
      open.count = 0;
      current = -1;
    }

    // What a step reports.
    static constexpr int kGoOn = 0;
    static constexpr int kFound = 1;
    static constexpr int kExhausted = 2;

    // n new records and an open list of room n; false, keeping the old
    // arrays, when memory runs out.
    bool reserve(std::uint32_t n) {
      PathFindingData* fresh = nav::detail::allocateArray<PathFindingData>(n);
      if (n != 0 && !fresh) return false;
      Queue list;
      if (!list.reserve(n)) {
        nav::detail::freeArray(fresh);
        return false;
      }
      release();
      records = fresh;
      recordCount = n;
      open = list;
      return true;
    }
    void release() {
      nav::detail::freeArray(records);
      records = nullptr;
      recordCount = 0;
      open.release();
    }

    // Every record new, v open alone at cost 0.
    void start(std::int32_t v) {
      renew();
      open.count = 0;
      records[v].state = 1;
      records[v].cost = 0;
      records[v].estimate = 0;
      open.push(v);
      note(v);
      current = -1;
      cursor = 0;
    }

    // Renewing every record would cost a pass over all of them per search,
    // while most searches open a few vertices. So a search notes the
    // vertices it opens in the open list's room that the list itself never
    // reaches: its top slot holds -2 - n for n vertices noted in the n slots
    // below it, -1 when every record is new, a vertex (0 or more) when the
    // notes ran into the list and every record needs renewing.
    // A note naming no record (arrays an image shares between lists) falls
    // back to renewing every record.
    void renew() {
      std::int32_t top = open.capacity - 1;
      std::int32_t mark = top >= 0 ? open.items[top] : 0;
      bool all = mark >= 0 || -2 - mark > top;
      for (std::int32_t k = 1; !all && k <= -2 - mark; ++k) {
        std::int32_t v = open.items[top - k];
        if (v < 0 || static_cast<std::uint32_t>(v) >= recordCount) all = true;
        else records[v] = PathFindingData{};
      }
      if (all)
        for (std::uint32_t i = 0; i < recordCount; ++i) records[i] = PathFindingData{};
      if (top >= 0) open.items[top] = -2;
    }
    // Notes v, just appended to the open list: the list's count and the
    // notes must stay clear of each other (a vertex enters the list once,
    // and only with its note, so only appending can close the gap).
    void note(std::int32_t v) {
      std::int32_t top = open.capacity - 1;
      if (top < 0 || open.items[top] >= 0) return;
      std::int32_t noted = -1 - open.items[top];
      if (open.count + noted > top) {
        if (open.count <= top) open.items[top] = 0;
        return;
      }
      open.items[top - noted] = v;
      open.items[top] = -2 - noted;
    }

    // The parent chain from target back to the start, in start-to-end order;
    // a path too short for it keeps the end nearest the target.
    void buildPath(std::int32_t target, Path* path) const {
      path->count = 0;
      for (std::int32_t v = target; v != -1; v = records[v].parent)
        if (!path->push(v)) break;
      for (std::int32_t i = 0; i < path->count / 2; ++i) std::swap(path->items[i], path->items[path->count - 1 - i]);
    }

    // Best-first search. The class C offers checkLink (graph, from, to,
    // link), which may rewrite the link's cost, and estimate (graph, a, b).
    template <typename G, typename C>
    void startEstimated(G& graph, std::int32_t from, std::int32_t target, const C& cls) {
      start(from);
      records[from].estimate = cls.estimate(graph, from, target);
    }

    // The open vertex of the smallest cost + estimate, the earliest of equal
    // keys; -1 when no key lies below kUnreached.
    std::int32_t takeCheapest() {
      float best = kUnreached;
      std::int32_t at = -1;
      for (std::int32_t i = 0; i < open.count; ++i) {
        const PathFindingData& r = records[open.items[i]];
        if (r.cost + r.estimate < best) {
          best = r.cost + r.estimate;
          at = i;
        }
      }
      if (at < 0) return -1;
      std::int32_t v = open.items[at];
      records[v].state = 2;
      --open.count;
      std::swap(open.items[at], open.items[open.count]);
      return v;
    }

    template <typename G, typename C>
    void openEstimated(G& graph, std::int32_t v, std::int32_t target, const C& cls) {
      records[v].state = 1;
      records[v].estimate = 0;
      open.push(v);
      note(v);
      records[v].estimate = cls.estimate(graph, v, target);
    }

    // One adjacency entry per call; true when the call decided something
    // (status written), false when it only moved on.
    template <typename G, typename C>
    bool visitNextLink(G& graph, const C& cls, std::int32_t target, Path* path, int* status) {
      if (current == -1) {
        current = takeCheapest();
        if (current == -1) {
          *status = kExhausted;
          return true;
        }
        if (current == target) {
          buildPath(target, path);
          *status = kFound;
          return true;
        }
      }
      const _Vertex& from = graph.vertices[current];
      if (cursor >= from.adjacencyCount) {
        current = -1;
        cursor = 0;
        return false;
      }
      const _AdjVertex& entry = from.adjacency[cursor];
      PathFindingData& next = records[entry.vertex];
      if (next.state == 2) {
        ++cursor;
        return false;
      }
      if (cls.checkLink(graph, current, entry.vertex, graph.edges[entry.edge].link)) {
        if (next.state == 0) openEstimated(graph, entry.vertex, target, cls);
        float cost = graph.edges[entry.edge].link.cost + records[current].cost;
        if (next.cost > cost) {
          next.cost = cost;
          next.parent = current;
        }
      }
      ++cursor;
      *status = kGoOn;
      return true;
    }

    template <typename G, typename C>
    int step(G& graph, const C& cls, std::int32_t target, Path* path) {
      int status = kGoOn;
      while (!visitNextLink(graph, cls, target, path, &status)) {
      }
      return status;
    }

    template <typename G, typename C>
    bool run(G& graph, const C& cls, std::int32_t from, std::int32_t target, Path* path) {
      startEstimated(graph, from, target, cls);
      int status;
      do status = step(graph, cls, target, path);
      while (status == kGoOn);
      return status == kFound;
    }

    // The breadth-style step shared by the navigation searches: cost 1 per
    // link, the open list taken from its front. visit runs on each taken
    // vertex, found tests it, admit (from, to, link) each neighbour.
    template <typename G, typename Visit, typename Found, typename Admit>
    int stepBreadth(G& graph, Visit&& visit, Found&& found, Admit&& admit) {
      if (open.count == 0) return kExhausted;
      std::int32_t taken = open.items[0];
      records[taken].state = 2;
      --open.count;
      std::swap(open.items[0], open.items[open.count]);
      visit(taken);
      if (found(taken)) return kFound;
      const _Vertex& from = graph.vertices[taken];
      for (std::int32_t k = 0; k < from.adjacencyCount; ++k) {
        const _AdjVertex& entry = from.adjacency[k];
        PathFindingData& next = records[entry.vertex];
        if (next.state == 2 || !admit(taken, entry.vertex, graph.edges[entry.edge].link)) continue;
        if (next.state == 0) {
          next.state = 1;
          next.estimate = 0;
          open.push(entry.vertex);
          note(entry.vertex);
        }
        if (records[taken].cost + 1.0f < next.cost) {
          next.cost = records[taken].cost + 1.0f;
          next.parent = taken;
        }
      }
      return kGoOn;
    }

    // The search from `from` until a step ends it; true when it found.
    template <typename Step>
    bool runSteps(std::int32_t from, Step&& step) {
      start(from);
      int status;
      do status = step();
      while (status == kGoOn);
      return status == kFound;
    }

    // The navigation searches. A circle admits a neighbour whose outline it
    // touches in the ground plane (the graph's circleTouchesPolygon).
    template <typename G>
    int stepToTarget(G& graph, std::int32_t target, Path* path) {
      return stepBreadth(
          graph, [](std::int32_t) {},
          [&](std::int32_t v) {
            if (v != target) return false;
            if (path) buildPath(target, path);
            return true;
          },
          [](std::int32_t, std::int32_t, const L& link) { return !link.obstacle || !link.obstacle->isActive(); });
    }
    template <typename G>
    bool runToTarget(G& graph, std::int32_t from, std::int32_t target, Path* path) {
      return runSteps(from, [&] { return stepToTarget(graph, target, path); });
    }

    // collect (polygon) gathers what the flood reaches.
    template <typename G, typename Collect>
    int stepFlood(G& graph, const typename G::Circle& circle, Collect&& collect) {
      return stepBreadth(graph, collect, [](std::int32_t) { return false; }, circleAdmits(graph, circle));
    }
    template <typename G, typename Collect>
    bool runFlood(G& graph, std::int32_t from, const typename G::Circle& circle, Collect&& collect) {
      return runSteps(from, [&] { return stepFlood(graph, circle, collect); });
    }

    // Ends at the first polygon blocked for the circle.
    template <typename G>
    int stepUntilFound(G& graph, const typename G::Circle& circle) {
      return stepBreadth(
          graph, [](std::int32_t) {},
          [&](std::int32_t v) { return graph.polygonBlockedByCircle(v, circle.centre, circle.radius); },
          circleAdmits(graph, circle));
    }
    template <typename G>
    bool runUntilFound(G& graph, std::int32_t from, const typename G::Circle& circle) {
      return runSteps(from, [&] { return stepUntilFound(graph, circle); });
    }

    // sweep (polygon) runs the caller's swept-circle test there.
    template <typename G, typename Sweep>
    int stepSweep(G& graph, const typename G::Circle& circle, Sweep&& sweep) {
      return stepBreadth(graph, sweep, [](std::int32_t) { return false; }, circleAdmits(graph, circle));
    }
    template <typename G, typename Sweep>
    bool runSweep(G& graph, std::int32_t from, const typename G::Circle& circle, Sweep&& sweep) {
      return runSteps(from, [&] { return stepSweep(graph, circle, sweep); });
    }

    // Floods over the borders the crossing's line passes, listing its two
    // visibility vertices in each polygon but their own. The line is
    // clipped once per taken polygon, not once per link.
    template <typename G>
    int stepFloodCrossing(G& graph, const typename G::Crossing& crossing) {
      return stepFloodCrossing(graph, crossing, [&](std::int32_t v) { graph.listCrossingVertices(v, crossing); });
    }
    template <typename G>
    bool runFloodCrossing(G& graph, std::int32_t from, const typename G::Crossing& crossing) {
      return runSteps(from, [&] { return stepFloodCrossing(graph, crossing); });
    }
    // The same flood with visit (polygon) in place of the listing, for a
    // build that lists later in its own order.
    template <typename G, typename Visit>
    int stepFloodCrossing(const G& graph, const typename G::Crossing& crossing, Visit&& visit) {
      typename G::CrossedBorders borders;
      return stepBreadth(
          graph, visit, [](std::int32_t) { return false; },
          [&](std::int32_t from, std::int32_t, const L& link) {
            if (borders.polygon != from) graph.crossedBorders(from, crossing, &borders);
            return borders.crosses(link);
          });
    }
    template <typename G, typename Visit>
    bool runFloodCrossing(const G& graph, std::int32_t from, const typename G::Crossing& crossing, Visit&& visit) {
      return runSteps(from, [&] { return stepFloodCrossing(graph, crossing, visit); });
    }

    // collect (polygon) adds the polygon's obstacles touching the caller's shape.
    template <typename G, typename Collect>
    int stepFloodCollect(G& graph, const typename G::Circle& circle, Collect&& collect) {
      return stepBreadth(graph, collect, [](std::int32_t) { return false; }, circleAdmits(graph, circle));
    }
    template <typename G, typename Collect>
    bool runFloodCollect(G& graph, std::int32_t from, const typename G::Circle& circle, Collect&& collect) {
      return runSteps(from, [&] { return stepFloodCollect(graph, circle, collect); });
    }

    template <typename G>
    static auto circleAdmits(G& graph, const typename G::Circle& circle) {
      return [&graph, &circle](std::int32_t, std::int32_t to, const L&) {
        return graph.circleTouchesPolygon(to, circle.centre, circle.radius);
      };
    }

    std::uint32_t recordCount = 0;  // the vertex capacity
    std::int32_t current = -1;      // the vertex being expanded
    std::int32_t cursor = 0;        // its next adjacency entry
    PathFindingData* records = nullptr;
    Queue open;
  };

  Graph() = default;
  explicit Graph(const datacompile::FieldVisitor&) {}
  // For a built graph: a loaded one is never destroyed.
  virtual ~Graph() {
    nav::detail::freeArray(edges);
    freeVertices(vertices, vertexCapacity);
    pathFinder.release();
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // n new vertices with empty adjacency in place of the old ones, and the
  // search reserved for them; false, with the old state kept, when memory
  // runs out.
  bool reserveVertices(std::uint32_t n) {
    _Vertex* fresh = nav::detail::allocateArray<_Vertex>(n);
    if (n != 0 && !fresh) return false;
    PathFinder finder;
    if (!finder.reserve(n)) {
      nav::detail::freeArray(fresh);
      return false;
    }
    freeVertices(vertices, vertexCapacity);
    vertices = fresh;
    vertexCapacity = n;
    vertexCount = savedVertexCount = 0;
    adoptFinder(&finder);
    return true;
  }

  // Room for n adjacency entries of vertex v, all {-1, -1}, count 0.
  bool reserveAdjacency(std::uint32_t v, std::uint32_t n) {
    _AdjVertex* fresh = nav::detail::allocateArray<_AdjVertex>(n);
    if (n != 0 && !fresh) return false;
    _Vertex& vertex = vertices[v];
    nav::detail::freeArray(vertex.adjacency);
    vertex.adjacency = fresh;
    vertex.adjacencyCapacity = static_cast<std::int32_t>(n);
    vertex.adjacencyCount = vertex.savedAdjacencyCount = 0;
    return true;
  }

  bool reserveEdges(std::uint32_t n) {
    _Edge* fresh = nav::detail::allocateArray<_Edge>(n);
    if (n != 0 && !fresh) return false;
    nav::detail::freeArray(edges);
    edges = fresh;
    edgeCapacity = n;
    edgeCount = savedEdgeCount = 0;
    return true;
  }

  // The new vertex's index; -1 when the array is full.
  std::int32_t addVertex(const V& value) {
    if (vertexCount >= vertexCapacity) return -1;
    _Vertex& vertex = vertices[vertexCount];
    vertex.value = value;
    vertex.adjacencyCount = vertex.savedAdjacencyCount = 0;
    return static_cast<std::int32_t>(vertexCount++);
  }

  // The link's index; -1 when the array is full.
  std::int32_t appendEdge(const L& link) {
    if (edgeCount >= edgeCapacity || !copyLink(&edges[edgeCount].link, link)) return -1;
    return static_cast<std::int32_t>(edgeCount++);
  }

  // The link with an entry from `from` to `to`, and with bothWays one back;
  // false when an array is full (an edge already appended stays).
  bool addEdge(std::int32_t from, std::int32_t to, const L& link, bool bothWays) {
    std::int32_t edge = appendEdge(link);
    if (edge < 0 || !addAdjacency(from, to, edge)) return false;
    return !bothWays || addAdjacency(to, from, edge);
  }

  // Room for `queries` pairs of temporary vertices with their links: every
  // vertex may take one more entry per query, each new one maxDegree + 1.
  // The current counts become the saved ones.
  bool growForTemporaries(std::uint32_t queries, std::uint32_t maxDegree) {
    std::uint64_t vertexRoom = std::uint64_t{vertexCount} + 2ull * queries;
    std::uint64_t edgeRoom = std::uint64_t{queries} * (std::uint64_t{vertexCount} + maxDegree + 1) + edgeCount;
    if (vertexRoom > UINT32_MAX || edgeRoom > UINT32_MAX) return false;
    auto n = static_cast<std::uint32_t>(vertexRoom);
    _Vertex* grown = nav::detail::allocateArray<_Vertex>(n);
    _Edge* grownEdges = nav::detail::allocateArray<_Edge>(static_cast<std::uint32_t>(edgeRoom));
    PathFinder finder;
    bool ok = (n == 0 || grown) && (edgeRoom == 0 || grownEdges) && finder.reserve(n);
    for (std::uint32_t i = 0; ok && i < n; ++i) {
      std::uint32_t room = i < vertexCount ? static_cast<std::uint32_t>(vertices[i].adjacencyCount) + queries
                                           : maxDegree + 1;
      grown[i].adjacency = nav::detail::allocateArray<_AdjVertex>(room);
      grown[i].adjacencyCapacity = static_cast<std::int32_t>(room);
      ok = room == 0 || grown[i].adjacency;
    }
    if (!ok) {
      freeVertices(grown, n);
      nav::detail::freeArray(grownEdges);
      finder.release();
      return false;
    }
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
      grown[i].value = vertices[i].value;
      grown[i].adjacencyCount = grown[i].savedAdjacencyCount = vertices[i].adjacencyCount;
      for (std::int32_t k = 0; k < vertices[i].adjacencyCount; ++k) grown[i].adjacency[k] = vertices[i].adjacency[k];
    }
    for (std::uint32_t i = 0; i < edgeCount; ++i) grownEdges[i] = std::move(edges[i]);
    freeVertices(vertices, vertexCapacity);
    nav::detail::freeArray(edges);
    vertices = grown;
    vertexCapacity = n;
    edges = grownEdges;
    edgeCapacity = static_cast<std::uint32_t>(edgeRoom);
    savedVertexCount = vertexCount;
    savedEdgeCount = edgeCount;
    adoptFinder(&finder);
    return true;
  }

  virtual const char* getTypeName() const { return "grh::Graph"; }
  virtual void compiledDataHook(void*, void*) {}

  std::uint32_t vertexCapacity = 0;
  std::uint32_t edgeCapacity = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t savedVertexCount = 0;  // vertices above it are temporary
  std::uint32_t edgeCount = 0;
  std::uint32_t savedEdgeCount = 0;  // edges above it are temporary
  _Vertex* vertices = nullptr;
  _Edge* edges = nullptr;
  PathFinder pathFinder;

 private:
  bool addAdjacency(std::int32_t from, std::int32_t to, std::int32_t edge) {
    _Vertex& vertex = vertices[from];
    if (vertex.adjacencyCount >= vertex.adjacencyCapacity) return false;
    vertex.adjacency[vertex.adjacencyCount++] = _AdjVertex{to, edge};
    return true;
  }
  // A link owning arrays (the visibility graph's verdicts) copies them
  // itself and may run out of memory doing so.
  static bool copyLink(L* to, const L& from) {
    if constexpr (requires { to->copyFrom(from); }) {
      return to->copyFrom(from);
    } else {
      *to = from;
      return true;
    }
  }
  static void freeVertices(_Vertex* array, std::uint32_t n) {
    for (std::uint32_t i = 0; array && i < n; ++i) nav::detail::freeArray(array[i].adjacency);
    nav::detail::freeArray(array);
  }
  // The reserved search replaces the graph's own.
  void adoptFinder(PathFinder* finder) {
    pathFinder.release();
    pathFinder = *finder;
    finder->records = nullptr;
    finder->open.items = nullptr;
  }
};

}  // namespace grh

// Described from outside, so that the graph classes deriving from it do not
// inherit its template arguments into their own keys.
template <typename V, typename L>
struct datacompile::Describe<grh::Graph<V, L>> {
  using G = grh::Graph<V, L>;
  using RttiArguments = std::tuple<V, L>;
  static constexpr const char* kRttiName = "grh::Graph";
  template <typename F>
  static void fields(F& f) {
    f(&G::vertexCapacity, &G::edgeCapacity, &G::vertexCount, &G::savedVertexCount, &G::edgeCount, &G::savedEdgeCount,
      datacompile::counted(&G::vertices, &G::vertexCapacity), datacompile::counted(&G::edges, &G::edgeCapacity),
      &G::pathFinder);
  }
};
