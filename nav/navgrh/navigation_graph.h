#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/collision_set.h"
#include "nav/grh/graph.h"
#include "nav/navgrh/edge_plane_set.h"
#include "nav/obstacle.h"
#include "nav/ptr.h"
#include "nav/r3dv_record.h"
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

  const char* getTypeName() const override { return kRttiName; }

  Vector<r3dV> points;
  Vector<Ptr<Obstacle>> polygonObstacles;  // avoidable
  Vector<Ptr<Obstacle>> borderObstacles;   // unavoidable
  VoxelGrid grid;
};

}  // namespace nav::navgrh
