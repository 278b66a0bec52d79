#pragma once

#include <cstdint>
#include <tuple>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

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
    std::uint32_t recordCount = 0;  // the vertex capacity
    std::int32_t current = -1;      // the vertex being expanded
    std::int32_t cursor = 0;        // its next adjacency entry
    PathFindingData* records = nullptr;
    Queue open;
  };

  Graph() = default;
  explicit Graph(const datacompile::FieldVisitor&) {}
  virtual ~Graph() = default;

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
