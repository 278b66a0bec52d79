/*
 * Sets the stage for tests that load the built harbour scene: the set-up creates the importers on
 * top of the base scene fixture, then copies the files beside the built scene into the folder that
 * the tests load from. A test calls load itself, so by then both the importers and the copied
 * files are in place. The tear-down lets go of the scene first, then destroys the importers and
 * ends with the base fixture's own tear-down.
 */
#pragma once

// The harbour scene the build made, copied into the mounted folder, with the
// importers its sections need: every level test loads the same scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/environment/environment_importer.h"
#include "game/gs/game_stat_importer.h"
#include "game/hud/minimap_import.h"
#include "game/level/mesh_import.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/render/render_settings.h"
#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/water/water_importer.h"
#include "gfx/tex/texture_item_importer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace leveltest {

// Binary mode keeps the bytes as they are on disk, with no change of line ends. A file that cannot
// be opened gives an empty string, not an error.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HarbourSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    mesh.reset();  // the recorder would take the "Mesh" sections
    ASSERT_TRUE(game::MeshImport::create());
    // Links the quay's and the crane's spheres to their meshes.
    ASSERT_TRUE(game::OcclusionImporter::create());
    ASSERT_TRUE(sei::createImporter<game::DescrRenderSettingsEIData>());
    ASSERT_TRUE(game::RenderSettings::create());
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
    ASSERT_TRUE(hud::MinimapImport::create());
    ASSERT_TRUE(game::EnvironmentImporter::create());
    ASSERT_TRUE(vmrk::IMPORT_VOLUME::create());
    ASSERT_TRUE(vmrk::IMPORT_MARKER::create());
    ASSERT_TRUE(vmrk::VMRKManagerParamsImporter::create());
    ASSERT_TRUE(game::GrassImporter::create());
    ASSERT_TRUE(game::RubbishImporter::create());
    ASSERT_TRUE(gs::GameStatImporter::create());
    ASSERT_TRUE(game::StaticShadowsImporter::create());
    ASSERT_TRUE(game::WaterImporter::create());
    std::filesystem::path scene = HARBOUR_SCENE;
    // Takes whatever lies beside the scene, so pixel files come along with the .sbf. The walk does
    // not go down into subfolders, and only the file name is kept.
    for (const auto& entry : std::filesystem::directory_iterator(scene.parent_path()))
      dir.write("scenes/harbour/" + entry.path().filename().string(), readFile(entry.path()));
  }
  void TearDown() override {
    // Unloading needs the importers, which clear their own data when the scene goes, so this comes
    // before the first destroy. Some tests have reset the handle already.
    handle.reset();
    game::WaterImporter::destroy();
    game::StaticShadowsImporter::destroy();
    game::EnvironmentImporter::destroy();
    vmrk::VMRKManagerParamsImporter::destroy();
    vmrk::IMPORT_MARKER::destroy();
    vmrk::IMPORT_VOLUME::destroy();
    game::RubbishImporter::destroy();
    game::GrassImporter::destroy();
    gs::GameStatImporter::destroy();
    hud::MinimapImport::destroy();
    gfx::tex::TextureItemImporter::destroy();
    game::RenderSettings::destroy();
    sei::destroyImporter<game::DescrRenderSettingsEIData>();
    game::OcclusionImporter::destroy();
    game::MeshImport::destroy();
    SceneTest::TearDown();
  }
};

}  // namespace leveltest
