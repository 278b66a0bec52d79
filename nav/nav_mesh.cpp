/*
 * Takes a loaded navigation section into use and hands its two graphs to the rest of the program.
 * OnDataImport goes from version test to relocation to content check, and only then swaps the new
 * root in and attaches freshly built query tables to both graphs. OnRelease undoes this when the
 * section holding the current root goes away. The static getters start from the singleton and
 * return null at whichever step has nothing to give.
 */
#include "nav/nav_mesh.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/navigation_checks.h"
#include "nav/navigation_data.h"

namespace nav {

namespace {

constexpr char kLogChannel[] = "nav";
// Check entries per byte of section: what an image without shared arrays needs, twice.
constexpr std::uint64_t kEntriesPerByte = 2;

}  // namespace

NavMesh::NavMesh() : HDL_IMPORT(kSectionType) {}

NavMesh::~NavMesh() { forget(); }

// The image may be gone already: the tables detach themselves.
void NavMesh::forget() {
  tables_.reset();
  visibilityTables_.reset();
  data_ = nullptr;
}

bool NavMesh::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                           fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a NavMesh section of version %u is refused (not %u)", version, kVersion);
    return false;
  }
  std::uint64_t size = reader->GetFileSize();
  NavigationData* root = sbf2::loadDatacompileData<NavigationData>(loader, data, reader, reference);
  if (!root) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a NavMesh section whose image is refused");
    return false;
  }
  if (const char* problem = checkNavigationData(*root, size * kEntriesPerByte)) {
    // The image is already relocated here, so the loader's root for this reference is set to null
    // before the section is refused.
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a NavMesh section is refused: %s", problem);
    return false;
  }
  root->forgetSearches();
  // Each refusal returns above this point, so data loaded earlier stays in use until a new section
  // has passed its checks.
  forget();
  // Loaded graphs keep their polygons, vertices and links: what their
  // queries look up is made once here (the checks passed both graphs).
  tables_ = std::make_unique<navgrh::NavigationGraph::QueryTables>(*root->navigationGraph);
  root->navigationGraph->attachQueryTables(tables_.get());
  visibilityTables_ = std::make_unique<visgrh::VisibilityGraph::QueryTables>(*root->visibilityGraph);
  root->visibilityGraph->attachQueryTables(visibilityTables_.get());
  // Set last: if building a table throws, data_ is still the null that forget() left.
  data_ = root;
  return true;
}

void NavMesh::OnRelease(sbf2::SBF_LOADER_FAST*, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                        std::uint32_t) {
  // The subtraction is unsigned, so one comparison covers both ends of the section. With data at
  // 0x1000 and a size of 0x200, a root at 0x1080 gives 0x80 and is forgotten; one at 0x0F00 wraps
  // to a huge value and is kept.
  auto at = reinterpret_cast<std::uintptr_t>(data_) - reinterpret_cast<std::uintptr_t>(data);
  if (data_ && at < reader->GetFileSize()) forget();
}

NavigationData* NavMesh::getNavigationData() { return exists() ? get()->data_ : nullptr; }

navgrh::NavigationGraph* NavMesh::getNavigationGraph() {
  NavigationData* d = getNavigationData();
  return d ? d->navigationGraph : nullptr;
}

visgrh::VisibilityGraph* NavMesh::getVisibilityGraph() {
  NavigationData* d = getNavigationData();
  return d ? d->visibilityGraph : nullptr;
}

}  // namespace nav
