/*
 * Answers path queries by finding polygons for the end points, letting the visibility graph search
 * a route, and snapping the resulting path onto the polygons.
 */
#include "nav/navigation_data.h"

#include "nav/vector.h"

namespace nav {

NavigationData::~NavigationData() {
  detail::freeArray(vertexPath.items);
  detail::freeArray(polygonPath.items);
}

bool NavigationData::findPath(const r3dV& from, const r3dV& to, const visgrh::RadiusClass& cls, bool walk,
                              StraightPath* out) {
  std::int32_t fromPolygon, toPolygon;
  if (!navigationGraph->findClosestPolygon(from, &fromPolygon) || !navigationGraph->findClosestPolygon(to, &toPolygon))
    return false;
  return findPathBetween(from, fromPolygon, to, toPolygon, cls, walk, out);
}

// The route is collected in the member vertexPath, so two queries on the same object must not run
// at once.
bool NavigationData::findPathBetween(const r3dV& from, std::int32_t fromPolygon, const r3dV& to,
                                     std::int32_t toPolygon, const visgrh::RadiusClass& cls, bool walk,
                                     StraightPath* out) {
  visgrh::VisibilityGraph& graph = *visibilityGraph;
  std::int32_t start, end;
  bool found = graph.findRoute(from, fromPolygon, to, toPolygon, cls, &start, &end, &vertexPath);
  if (found) {
    graph.findPathThrough(vertexPath, cls, walk, out);
    navigationGraph->snapPathToPolygons(out);
  }
  // Runs whether or not a route was found, and only after the path has been built from the route's
  // vertices.
  graph.resetTemporaries();
  return found;
}

// Either graph may be null and is then skipped.
void NavigationData::forgetSearches() {
  if (navigationGraph) navigationGraph->pathFinder.forget();
  if (!visibilityGraph) return;
  visibilityGraph->pathFinder.forget();
  for (visgrh::VisibilityGraph::_Query& q : visibilityGraph->queries) q.forget();
}

}  // namespace nav
