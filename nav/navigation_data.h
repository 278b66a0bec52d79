#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/visgrh/visibility_graph.h"

namespace nav {

// The root of a level's navigation image: its two graphs and the path
// buffers the path queries reuse.
class NavigationData {
 public:
  static constexpr const char* kRttiName = "nav::NavigationData";
  template <typename F>
  static void fields(F& f) {
    f(&NavigationData::navigationGraph, &NavigationData::visibilityGraph, &NavigationData::polygonPath,
      &NavigationData::vertexPath);
  }

  NavigationData() = default;
  explicit NavigationData(const datacompile::FieldVisitor&) {}
  // For built data: a loaded root is never destroyed. Frees the items of
  // both path buffers.
  virtual ~NavigationData();

  virtual const char* getTypeName() const { return kRttiName; }

  // For a loaded root once its image passed the checks: every search and
  // query slot starts over, whatever the image held.
  void forgetSearches();
  virtual void compiledDataHook(void*, void*) {}

  // A route for an agent class from point to point, snapped onto the
  // polygons; false with out untouched when there is none. The visibility
  // graph is as loaded again afterwards, whatever the outcome.
  bool findPath(const r3dV& from, const r3dV& to, const visgrh::RadiusClass& cls, bool walk, StraightPath* out);
  bool findPathBetween(const r3dV& from, std::int32_t fromPolygon, const r3dV& to, std::int32_t toPolygon,
                       const visgrh::RadiusClass& cls, bool walk, StraightPath* out);

  navgrh::NavigationGraph* navigationGraph = nullptr;
  visgrh::VisibilityGraph* visibilityGraph = nullptr;
  navgrh::NavigationGraph::Path polygonPath;  // kept, used by no query
  visgrh::VisibilityGraph::Path vertexPath;   // where path queries collect vertices
};

}  // namespace nav
