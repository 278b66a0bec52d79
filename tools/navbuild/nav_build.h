#pragma once

#include <memory>
#include <string>

#include "datacompile/writer/image_buffer.h"
#include "nav/navigation_data.h"
#include "tools/navbuild/nav_source.h"

namespace tools::navbuild {

// Both graphs of a level built from its sources, with the obstacles placed,
// and the "NavMesh" section written from them.
class NavBuild {
 public:
  NavBuild() = default;
  ~NavBuild();
  NavBuild(const NavBuild&) = delete;
  NavBuild& operator=(const NavBuild&) = delete;

  // False with the reason in *error. The visibility graph's walks run on up
  // to `threads` threads; the data is the same whatever the count.
  bool build(const NavSource& source, std::string* error, unsigned threads = 1);
  // The stream-form section the importer reads.
  bool write(datacompile::ImageBuffer* section, std::string* error);

  nav::NavigationData root;

 private:
  std::unique_ptr<nav::navgrh::NavigationGraph> navigation_;
  std::unique_ptr<nav::visgrh::VisibilityGraph> visibility_;
  std::vector<std::unique_ptr<char[]>> names_;
};

// Loads a copy of a section through the "NavMesh" importer and runs findPath between
// points of connected polygons for every class, `queries` times each; false
// with the failed query in *error.
bool checkSection(const datacompile::ImageBuffer& section, std::uint32_t seed, int queries, std::string* error);

}  // namespace tools::navbuild
