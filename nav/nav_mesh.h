#pragma once

#include <cstdint>
#include <memory>

#include "app/gprj/application_base.h"
#include "core/cstl/singleton.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/visgrh/visibility_graph.h"
#include "scene/hdl_import.h"

namespace nav {

class NavigationData;


// The importer of a level's "NavMesh" section: it relocates the section's
// navigation image in place, checks it and keeps its root. The image's
// memory stays with the scene file.
class NavMesh : public sbf2::HDL_IMPORT, public cstl::Singleton<NavMesh> {
 public:
  static constexpr std::uint32_t kVersion = 239;
  static constexpr const char* kSectionType = "NavMesh";

  NavMesh();
  ~NavMesh() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Forgets the root only when it is that section's.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  NavigationData* data() const { return data_; }

  // Null while no navigation data is loaded (or no importer exists).
  static NavigationData* getNavigationData();
  static navgrh::NavigationGraph* getNavigationGraph();
  static visgrh::VisibilityGraph* getVisibilityGraph();

 private:
  // Drops the root and the query tables made for its graph.
  void forget();

  NavigationData* data_ = nullptr;
  std::unique_ptr<navgrh::NavigationGraph::QueryTables> tables_;
  std::unique_ptr<visgrh::VisibilityGraph::QueryTables> visibilityTables_;
};

}  // namespace nav
