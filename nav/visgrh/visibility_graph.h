#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/grh/graph.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/obstacle.h"
#include "nav/ptr.h"
#include "nav/r3dv_record.h"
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

  float cost = 0;
  Vector<PreprocessedInfo> perClass;  // one per radius class; empty for a query's links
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
    static constexpr unsigned kPassBit = 0;
    static void pass(_Query* query) {
      query->inUse = 0;
      query->pathFinder.current = -1;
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

  const char* getTypeName() const override { return kRttiName; }

  Vector<_Query> queries;
  Vector<float> radiusClasses;
  navgrh::NavigationGraph* navigationGraph = nullptr;
};

}  // namespace nav::visgrh
