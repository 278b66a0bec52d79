#pragma once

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
  virtual void compiledDataHook(void*, void*) {}

  navgrh::NavigationGraph* navigationGraph = nullptr;
  visgrh::VisibilityGraph* visibilityGraph = nullptr;
  navgrh::NavigationGraph::Path polygonPath;  // kept, used by no query
  visgrh::VisibilityGraph::Path vertexPath;   // where path queries collect vertices
};

}  // namespace nav
