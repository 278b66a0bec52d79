/*
 * Gives each test a fresh importer and navigation mesh, and feeds written sections to the mesh
 * from memory. TearDown destroys the two in the reverse order of their creation.
 */
#include "nav_fixture.h"

#include <memory>

#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"

namespace navtest {

void NavMeshTest::SetUp() {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(nav::NavMesh::create());
}

void NavMeshTest::TearDown() {
  nav::NavMesh::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

bool NavMeshTest::import(datacompile::ImageBuffer& section, std::uint32_t version) {
  // The reader covers the same bytes that are passed as the section, and lives only for this call.
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
  return mesh()->OnDataImport(nullptr, version, section.data(), reader.get(), 0, nullptr);
}

// Takes the section given to import, always with the current version.
void NavMeshTest::release(datacompile::ImageBuffer& section) {
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
  mesh()->OnRelease(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0);
}

}  // namespace navtest
