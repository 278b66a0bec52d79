#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "nav/nav_mesh.h"
#include "nav/navigation_data.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using scenetest::SceneTest;

// The demo level as the build packs it loads through the game's importers:
// its navigation and its sparks' parameter record. The level's other
// sections (its meshes, cars, volumes) have no importer here and are left
// out; the game's own loader takes the whole scene in game_demo_data_tests.
TEST_F(SceneTest, TheDemoLevelLoadsItsNavigationAndParticles) {
  std::ifstream in(DEMO_LEVEL, std::ios::binary);
  ASSERT_TRUE(in) << DEMO_LEVEL;
  dir.write("scenes/demo/demo.sbf", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(nav::NavMesh::create());
  ASSERT_TRUE(part::AnimDirectionalParamsImporter::create());
  EXPECT_EQ(load("scenes/demo/demo.sbf", false), 0) << reports.text();
  ASSERT_NE(nav::NavMesh::getNavigationData(), nullptr);
  EXPECT_GT(nav::NavMesh::getNavigationGraph()->vertexCount, 0u);
  const auto* sparks =
      static_cast<const part::AnimDirectionalParams*>(handle->getReferenceRoot(handle->referenceOfSection(2)));
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->atlasColumns * sparks->atlasRows, 4);
  ASSERT_NE(sparks->curveTable, nullptr);
  EXPECT_EQ(sparks->curveTable->count, 3u);
  handle.reset();
  part::AnimDirectionalParamsImporter::destroy();
  nav::NavMesh::destroy();
}

}  // namespace
