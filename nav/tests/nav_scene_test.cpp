// NavMesh sections of scenes that the scene writer makes, through the scene loader.
#include <gtest/gtest.h>

#include <memory>

#include "datacompile/writer/image_buffer.h"
#include "nav/nav_mesh.h"
#include "nav_level.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using tools::scene::SceneSection;
using tools::scene::SceneWriter;

class NavSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(nav::NavMesh::create());
  }
  void TearDown() override {
    handle.reset();
    nav::NavMesh::destroy();
    SceneTest::TearDown();
  }

  static SceneSection navSection(std::uint8_t file, std::uint32_t version = nav::NavMesh::kVersion) {
    navtest::Level level;
    datacompile::ImageBuffer image;
    EXPECT_TRUE(level.write(&image));
    auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    return SceneSection{"NavMesh", version, file, 0, {}, {bytes, bytes + image.size()}};
  }

  // Whether the loaded root lies in file j's bytes.
  bool rootIn(std::uint8_t j) const {
    sbf2::FileInfo info{};
    if (!handle->GetFileInfo(j, &info) || !info.data) return false;
    auto at = reinterpret_cast<std::uintptr_t>(nav::NavMesh::getNavigationData());
    auto start = reinterpret_cast<std::uintptr_t>(info.data);
    return at >= start && at < start + info.size;
  }
};

TEST_F(NavSceneTest, ALevelsNavigationLoadsInPlaceAndGoesWithItsFile) {
  SceneWriter w;
  std::uint8_t file = w.addFile("nav.dat");
  w.setRootDependencies({w.addSection(navSection(file))});
  write(w, "scenes/lv/lv.sbf");
  ASSERT_EQ(load("scenes/lv/lv.sbf"), 0) << reports.text();
  ASSERT_TRUE(rootIn(file));
  EXPECT_EQ(nav::NavMesh::getNavigationGraph()->vertexCount, 2u);
  EXPECT_TRUE(nav::NavMesh::getNavigationGraph()->polygonObstacles[0]->isActive());
  ASSERT_EQ(handle->unloadFileAtOnce(file), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(nav::NavMesh::getNavigationData(), nullptr);
}

TEST_F(NavSceneTest, ASectionOfAnotherVersionFailsTheScene) {
  SceneWriter w;
  w.setRootDependencies({w.addSection(navSection(0, 240))});
  write(w, "scenes/old/old.sbf");
  EXPECT_EQ(load("scenes/old/old.sbf"), sbf2::SBF_RC_FAIL);
  EXPECT_EQ(nav::NavMesh::getNavigationData(), nullptr);
}

TEST_F(NavSceneTest, UnloadingOneOfTwoSectionsKeepsTheOthersRoot) {
  SceneWriter w;
  std::uint8_t first = w.addFile("one.dat"), second = w.addFile("two.dat");
  std::uint16_t a = w.addSection(navSection(first)), b = w.addSection(navSection(second));
  w.setRootDependencies({a, b});
  write(w, "scenes/two/two.sbf");
  ASSERT_EQ(load("scenes/two/two.sbf"), 0) << reports.text();
  std::uint8_t kept = rootIn(first) ? first : second, other = kept == first ? second : first;
  ASSERT_TRUE(rootIn(kept));
  nav::NavigationData* root = nav::NavMesh::getNavigationData();
  ASSERT_EQ(handle->unloadFileAtOnce(other), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(nav::NavMesh::getNavigationData(), root);
  ASSERT_EQ(handle->unloadFileAtOnce(kept), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(nav::NavMesh::getNavigationData(), nullptr);
}

}  // namespace
