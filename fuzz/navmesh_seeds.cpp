// Writes the seed sections of the NavMesh fuzz target into a folder: levels
// the image writer makes, as the importer reads them.
#include <cstdio>
#include <memory>
#include <string>

#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "nav_level.h"

namespace {

// A seed is a section the importer takes; the file holds it as written.
bool accepted(navtest::Level& level) {
  datacompile::ImageBuffer copy;
  if (!level.write(&copy)) return false;
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(copy.data(), copy.size(), false));
  return nav::NavMesh::get()->OnDataImport(nullptr, nav::NavMesh::kVersion, copy.data(), reader.get(), 0, nullptr);
}

bool save(const std::string& folder, const char* name, navtest::Level& level) {
  datacompile::ImageBuffer section;
  if (!level.write(&section) || !accepted(level)) return false;
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(section.data(), 1, section.size(), f) == section.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: navmesh_seeds <folder>\n");
    return 2;
  }
  if (!sbf2::HDL_IMPORT_CLASS::createInstance() || !nav::NavMesh::create()) return 1;
  navtest::Level level;
  // A level whose visibility graph is all temporaries' room, and whose links carry no verdicts.
  navtest::Level bare;
  bare.visibility.vertexCount = bare.visibility.savedVertexCount = 0;
  bare.visibility.edgeCount = bare.visibility.savedEdgeCount = 0;
  bare.verdicts.clear();
  for (auto& link : bare.links) link.link.perClass = {};
  bare.visible[0].clear();
  bare.link();
  bool ok = save(argv[1], "level", level) && save(argv[1], "bare", bare);
  if (!ok) std::fprintf(stderr, "navmesh_seeds: cannot write the seeds into %s\n", argv[1]);
  nav::NavMesh::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
  return ok ? 0 : 1;
}
