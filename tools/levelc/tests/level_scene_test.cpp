// The demo level that the build compiles, through the scene loader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/constraints/constraint.h"
#include "game/environment/scene_instance.h"
#include "game/level/mesh_import.h"
#include "game/render/render_settings.h"
#include "tools/levelc/level_build.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LevelSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    mesh.reset();  // the recorder would take the "Mesh" sections
    ASSERT_TRUE(game::MeshImport::create());
    ASSERT_TRUE(sei::createImporter<game::DescrRenderSettingsEIData>());
    ASSERT_TRUE(game::RenderSettings::create());
    // The scene set the build made, in the mounted folder.
    std::filesystem::path scene = HARBOUR_SCENE;
    for (const auto& entry : std::filesystem::directory_iterator(scene.parent_path()))
      dir.write("scenes/harbour/" + entry.path().filename().string(), readFile(entry.path()));
  }
  void TearDown() override {
    handle.reset();
    game::RenderSettings::destroy();
    sei::destroyImporter<game::DescrRenderSettingsEIData>();
    game::MeshImport::destroy();
    SceneTest::TearDown();
  }
  game::MeshImport& importer() { return *game::MeshImport::get(); }
};

void expectSame(const math::Matrix44& a, const math::Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << "," << j;
}

TEST_F(LevelSceneTest, TheHarboursMeshesImportAndAreFoundByName) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  for (const char* name : {"quay", "crane", "wheelTrace"}) EXPECT_NE(importer().findMesh(name), nullptr) << name;
  EXPECT_EQ(importer().findMesh("Crane"), nullptr);
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  ASSERT_NE(crane->clips, nullptr);
  EXPECT_NE(anim::ClipSet::find(crane->clips, "swing"), nullptr);
  EXPECT_EQ(crane->nodes->entries[0].node, crane->index->findFirst("arm"));
  // Glass in list 1, steel in list 0; every item knows its node.
  EXPECT_EQ(crane->layers[1].count, 1u);
  EXPECT_EQ(crane->layers[1].nodes[0].item->node, crane->index->findFirst("cabin"));
  EXPECT_EQ(crane->layers[0].count, 4u);
  // Unloading the scene empties the slots.
  handle.reset();
  EXPECT_EQ(importer().findMesh("crane"), nullptr);
}

TEST_F(LevelSceneTest, TheHarboursTwoLightingPresetsLoadAndTheScriptsTypeSelectsOne) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::RenderSettings& settings = *game::RenderSettings::get();
  ASSERT_NE(settings.presets[0], nullptr);
  ASSERT_NE(settings.presets[1], nullptr);
  EXPECT_EQ(settings.presets[2], nullptr);
  EXPECT_EQ(settings.currentSettingType(), 2);
  settings.setRenderSetting(3);
  EXPECT_EQ(settings.current, 1);
  EXPECT_EQ(settings.currentPreset()->directLightColor0, 0xFFFF9A50u);
  EXPECT_FLOAT_EQ(settings.currentPreset()->hdr_max_value, 2.0f);
  handle.reset();
  EXPECT_EQ(settings.currentPreset(), nullptr);
}

TEST_F(LevelSceneTest, LoadedConstraintsEqualTheOnesCodeMakesFromTheSameNodes) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  crane->root->forceUpdateSubtree();
  ASSERT_EQ(crane->aimConstraints.count(), 1u);
  ASSERT_EQ(crane->stretchConstraints.count(), 1u);
  ASSERT_EQ(crane->pointConstraints.count(), 1u);
  game::AimConstraint& aim = crane->aimConstraints.head()->value;
  EXPECT_EQ(aim.driven, crane->index->findFirst("cabin"));
  expectSame(game::AimConstraint(aim.target, aim.driven).offset, aim.offset);
  game::StretchConstraint& stretch = crane->stretchConstraints.head()->value;
  EXPECT_EQ(game::StretchConstraint(stretch.target, stretch.driven).restLength, stretch.restLength);
  game::PointConstraint& point = crane->pointConstraints.head()->value;
  game::PointConstraint made(point.target, point.driven);
  EXPECT_EQ(made.offset.x, point.offset.x);
  EXPECT_EQ(made.offset.y, point.offset.y);
  EXPECT_EQ(made.offset.z, point.offset.z);
  // Applied where they were made, they leave the nodes where they are.
  math::Matrix44 before = point.driven->local;
  point.apply();
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(point.driven->local.m[3][j], before.m[3][j], 1e-5f);
}

TEST_F(LevelSceneTest, APropInstanceOfTheLoadedCraneIsMadeAndDestroyed) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  gfx::SceneInstance* prop = gfx::SceneInstance::create(crane, mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(prop, nullptr);
  EXPECT_NE(prop->root, crane->root);
  EXPECT_EQ(prop->clips, crane->clips);
  EXPECT_NE(prop->index->findFirst("hook"), crane->index->findFirst("hook"));
  gfx::SceneInstance::destroy(prop, mem::getSystemDefaultPool(), nullptr);
}

}  // namespace
