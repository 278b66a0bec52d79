// Every navigation record type in the type table, before the first image loads.
#include "datacompile/type/compiled_type.h"
#include "nav/navigation_data.h"
#include "nav/shape.h"

namespace {

using nav::CollisionSet;
using nav::Obstacle;
using nav::Ptr;
using nav::Vector;
using NavigationBase = grh::Graph<nav::navgrh::Polygon, nav::navgrh::DirectLink>;
using VisibilityBase = grh::Graph<nav::visgrh::Vertex, nav::visgrh::DirectLink>;

}  // namespace

// r3dV belongs to the geometry library, so its name and fields come from the Describe
// specialization in nav/r3dv_record.h instead of from static members like those of the obstacle
// records.
DATACOMPILE_REGISTER(r3dV);
DATACOMPILE_REGISTER(nav::NavigationData);
DATACOMPILE_REGISTER(nav::navgrh::NavigationGraph);
DATACOMPILE_REGISTER(nav::navgrh::Polygon);
DATACOMPILE_REGISTER(nav::navgrh::DirectLink);
DATACOMPILE_REGISTER(nav::navgrh::DirectLink::Edge);
DATACOMPILE_REGISTER(nav::visgrh::VisibilityGraph);
DATACOMPILE_REGISTER(nav::visgrh::VisibilityGraph::_Query);
DATACOMPILE_REGISTER(nav::visgrh::Vertex);
DATACOMPILE_REGISTER(nav::visgrh::DirectLink);
DATACOMPILE_REGISTER(nav::visgrh::DirectLink::PreprocessedInfo);
// The alias is needed here: written out, the comma between the template arguments of grh::Graph
// would split the macro's argument in two. The nested types differ for each instantiation of
// Graph, so this group and the VisibilityBase group below repeat the same names for distinct
// types.
DATACOMPILE_REGISTER(NavigationBase);
DATACOMPILE_REGISTER(NavigationBase::_Vertex);
DATACOMPILE_REGISTER(NavigationBase::_Edge);
DATACOMPILE_REGISTER(NavigationBase::_AdjVertex);
DATACOMPILE_REGISTER(NavigationBase::PathFindingData);
DATACOMPILE_REGISTER(NavigationBase::Path);
DATACOMPILE_REGISTER(NavigationBase::Queue);
DATACOMPILE_REGISTER(NavigationBase::PathFinder);
DATACOMPILE_REGISTER(VisibilityBase);
DATACOMPILE_REGISTER(VisibilityBase::_Vertex);
DATACOMPILE_REGISTER(VisibilityBase::_Edge);
DATACOMPILE_REGISTER(VisibilityBase::_AdjVertex);
DATACOMPILE_REGISTER(VisibilityBase::PathFindingData);
DATACOMPILE_REGISTER(VisibilityBase::Path);
DATACOMPILE_REGISTER(VisibilityBase::Queue);
DATACOMPILE_REGISTER(VisibilityBase::PathFinder);
DATACOMPILE_REGISTER(nav::VoxelGrid);
DATACOMPILE_REGISTER(nav::Voxel);
DATACOMPILE_REGISTER(CollisionSet);
DATACOMPILE_REGISTER(CollisionSet::Part);
DATACOMPILE_REGISTER(CollisionSet::Plane);
DATACOMPILE_REGISTER(Obstacle);
DATACOMPILE_REGISTER(nav::AvoidableObstacle);
DATACOMPILE_REGISTER(nav::UnavoidableObstacle);
// References to either kind of obstacle have this one type, because the pointer is to the base;
// the derived classes have no Ptr entry of their own.
DATACOMPILE_REGISTER(Ptr<Obstacle>);
// Each element type makes Vector a separate type with its own entry; AvoidableObstacle, for
// example, needs this one for its outline and the std::int32_t one for its polygons.
DATACOMPILE_REGISTER(Vector<r3dV>);
DATACOMPILE_REGISTER(Vector<std::uint32_t>);
DATACOMPILE_REGISTER(Vector<std::int32_t>);
DATACOMPILE_REGISTER(Vector<float>);
DATACOMPILE_REGISTER(Vector<CollisionSet::Part>);
DATACOMPILE_REGISTER(Vector<CollisionSet::Plane>);
DATACOMPILE_REGISTER(Vector<nav::Voxel>);
DATACOMPILE_REGISTER(Vector<nav::visgrh::VisibilityGraph::_Query>);
DATACOMPILE_REGISTER(Vector<nav::visgrh::DirectLink::PreprocessedInfo>);
DATACOMPILE_REGISTER(Vector<Ptr<Obstacle>>);
DATACOMPILE_REGISTER(nav::Shape);
