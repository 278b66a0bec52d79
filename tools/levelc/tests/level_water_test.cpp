// The demo's pond through the scene loader: its record, textures and meshes,
// its materials animated by the timer, and the ring kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/clip/clip.h"
#include "game/environment/environment_importer.h"
#include "game/level/mesh_import.h"
#include "game/water/water_importer.h"
#include "gfx/device/render_device.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/recording_device.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

using game::WaterImporter;

// The water's materials come from the built-in shaders on the recording device.
class LevelWaterTest : public leveltest::HarbourSceneTest {
 protected:
  // The device comes first, then the shader manager with its built-in shaders, and the base
  // fixture last, so that whatever the base sets up finds both in place. A failed ASSERT here
  // makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    ASSERT_TRUE(cstl::Singleton<gfx::system::RenderDevice>::create(std::make_unique<platform::gpu::RecordingSystem>()));
    ASSERT_TRUE(gfx::system::RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
    ASSERT_TRUE(gfx::ShaderManager::create());
    gfx::ShaderManager::get()->registerBuiltinShaders();
    HarbourSceneTest::SetUp();
  }
  void TearDown() override {
    // The reverse order of SetUp: the base fixture lets go of its scene state while the shader
    // manager and the device still exist.
    HarbourSceneTest::TearDown();
    gfx::ShaderManager::destroy();
    gfx::system::RenderDevice::destroy();
  }
  // The texture a material holds under a parameter name. A kind without a material gives null, so
  // a missing material shows as a failed comparison and not as a crash.
  static const gfx::tex::Texture* parameter(WaterImporter::MaterialKind kind, const char* name) {
    const gfx::Material* m = WaterImporter::get()->material(kind);
    return m ? m->getTexture(m->getParamIndex(name)) : nullptr;
  }
};

TEST_F(LevelWaterTest, ThePondLoadsWithItsTexturesAndMeshesAndAnimates) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  WaterImporter& water = *WaterImporter::get();
  const game::WaterData* data = water.data();
  // An ASSERT, since the lines below read through the pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(data->height, 0.05f);
  EXPECT_FLOAT_EQ(water.getReflectionBlurFirst(), 2.0f);
  // The table below takes the address of caustics[3], so a wrong frame count has to end the test
  // here.
  ASSERT_EQ(data->causticsFrames, 4);
  struct Named {
    const game::WaterData::Texture* slot;
    const char* name;
  } textures[] = {{data->normalMap, "scenes/harbour/water_pond_normal"},
                  {data->foam, "scenes/harbour/water_pond_foam"},
                  {&data->caustics[0], "scenes/harbour/water_pond_caustics_0"},
                  {&data->caustics[3], "scenes/harbour/water_pond_caustics_3"}};
  for (const Named& t : textures) {
    SCOPED_TRACE(t.name);
    ASSERT_NE(t.slot, nullptr);
    auto* texture = static_cast<gfx::tex::win32::Texture*>(t.slot->get());
    ASSERT_NE(texture, nullptr);
    // The name is the one buildWater composes: "scenes/", the level's name, "/water_" and the stem
    // of the picture's file name.
    EXPECT_STREQ(texture->name, t.name);
    EXPECT_TRUE(texture->pixels.isResolved()) << "the pixel file lies beside the scene";
  }
  EXPECT_EQ(parameter(WaterImporter::kShoreLine, "FoamTexture"), data->foam->get());

  // Eight caustics frames a second: 0.2 s in, frame 1.
  water.OnTimer(0.2f);
  // 0.2 * 8 = 1.6, cut down to frame 1.
  EXPECT_EQ(parameter(WaterImporter::kCaustics, "CausticsMap"), data->caustics[1].get());
  EXPECT_NEAR(water.wavePhase(0), 0.01f, 1e-6f);
  // OnTimer takes a step, not a time of day: 0.2 + 0.3 = 0.5 s is 4 frames, and 4 modulo 4 is
  // frame 0. Read as an absolute time, 0.3 s would give 2.4 and so frame 2.
  water.OnTimer(0.3f);
  EXPECT_EQ(parameter(WaterImporter::kCaustics, "CausticsMap"), data->caustics[0].get()) << "4 frames wrap";

  // The surface's items are the water list, the frame's the shore list.
  game::MeshImport& meshes = *game::MeshImport::get();
  const struct {
    const char* mesh;
    std::uint32_t layer;
  } lists[] = {{"pond", 3}, {"pondShore", 4}};
  for (const auto& l : lists) {
    game::LevelMesh* mesh = meshes.findMesh(l.mesh);
    ASSERT_NE(mesh, nullptr) << l.mesh;
    EXPECT_EQ(mesh->layers[l.layer].count, 1u) << l.mesh;
    // Layer 0 has to stay empty, so an item counted there as well as in its water layer fails.
    EXPECT_EQ(mesh->layers[0].count, 0u) << l.mesh;
  }
  // The ring kind is loaded with its clip, and none is made with the level.
  const game::EnvironmentEntry* ring = game::EnvironmentImporter::get()->findByName("waterRing");
  ASSERT_NE(ring, nullptr);
  EXPECT_NE(anim::ClipSet::find(ring->mesh->clips, "Ring"), nullptr);

  // Dropping the handle unloads the scene, but the importer lives on, so the reference water stays
  // usable and has to answer null for the record and the material. The pointers taken from data
  // earlier are not read past this point.
  handle.reset();
  EXPECT_EQ(water.data(), nullptr);
  EXPECT_EQ(water.material(WaterImporter::kWater), nullptr);
}

}  // namespace
