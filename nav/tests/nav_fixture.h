#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "datacompile/writer/image_buffer.h"
#include "nav/nav_mesh.h"
#include "nav_level.h"

namespace navtest {

// The registry and the importer for one test.
class NavMeshTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The scene loader's calls for one section.
  bool import(datacompile::ImageBuffer& section, std::uint32_t version = nav::NavMesh::kVersion);
  void release(datacompile::ImageBuffer& section);
  nav::NavMesh* mesh() { return nav::NavMesh::get(); }
};

}  // namespace navtest
