// Rubbish and grass drawn instanced by their own programs on llvmpipe, each
// frame compared whole with a reference made on the CPU. An orthographic
// camera maps a world unit to a pixel and puts every edge on a pixel border
// or a quarter pixel from the centres, so the reference is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/rubbish_grass/tests/decal_fixture.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/tests/geometry_draw_fixture.h"
#include "gfx/tests/instance_fixture.h"
#include "gfx/tests/render_device_fixture.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "scene/hdl_import.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/decal_sections.h"
#include "tools/levelc/level_source.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using game::GrassImporter;
using game::RubbishImporter;
using gfx::testing::MeshVertex;
using platform::gpu::testing::Image;
namespace rg = game::rubbish_grass;

constexpr std::uint32_t kOrange = 0xFFFF8000;  // the material's colour
constexpr float kHalf = 16.0f;                 // world units from the centre to the target's edge

using Shape = std::pair<std::function<bool(float, float)>, std::uint32_t>;

// The pixels whose centres lie inside a shape take its colour: world x to
// the right, y up, the target spanning -16 .. 16 on both.
Image reference(const std::vector<Shape>& shapes) {
  const std::uint32_t size = gfx::testing::DrawDevice::kSize;
  Image out(size, size, gfx::testing::DrawDevice::kClear);
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x)
      for (const auto& [inside, colour] : shapes)
        if (inside(x + 0.5f - kHalf, kHalf - y - 0.5f)) out.at(x, y) = colour;
  return out;
}

std::function<bool(float, float)> box(float left, float right, float bottom, float top) {
  return [=](float x, float y) { return x > left && x < right && y > bottom && y < top; };
}

::testing::AssertionResult sameFrame(const Image& actual, const Image& expected) {
  return platform::gpu::testing::colourMatches(actual, expected, 1);
}

class DecalDrawTest : public gfx::testing::GeometryDrawTest {
 protected:
  void SetUp() override {
    GeometryDrawTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    // The decal programs come with the level's data, not with the engine's
    // start-up: registered here from the built blobs.
    for (std::size_t b = 0; b < gfx::kBuiltinShaderCount; ++b) {
      const gfx::BuiltinShaderBlob& blob = gfx::kBuiltinShaderBlobs[b];
      if (std::strcmp(blob.name, "GrassInstanced") == 0 || std::strcmp(blob.name, "RubbishInstanced") == 0) {
        ASSERT_TRUE(gfx::ShaderManager::get()->registerShaderCopy(blob.name, blob.data, blob.size));
      }
    }
    // From (0, 0, 10) down -z, a world unit a pixel, depth over 1 .. 100.
    camera.setPosition({0, 0, 10, 0});
    camera.lookAt({0, 0, 0, 0}, {0, 1, 0, 0});
    math::Matrix44 ortho = {{{1 / kHalf, 0, 0, 0}, {0, 1 / kHalf, 0, 0}, {0, 0, -1 / 99.0f, 0}, {0, 0, -1 / 99.0f, 1}}};
    camera.setProjectionMatrix(&ortho);
  }
  void TearDown() override {
    RubbishImporter::destroy();
    GrassImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    if (material) gfx::Material::destroy(material, nullptr);
    mesh.unload();
    gfx::testing::stopShaders();
    GeometryDrawTest::TearDown();
  }

  // A material of the named program in orange, and the mesh of four vertices
  // (two triangles, 0 1 2 and 2 1 3) as the instanced prototype.
  void makePrototype(const char* shader, const std::vector<MeshVertex>& quad) {
    gfx::Shader* s = gfx::ShaderManager::get()->findShader(shader);
    ASSERT_NE(s, nullptr) << shader;
    material = s->createMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->setVector4ByName("DiffuseColor", {1, 128 / 255.0f, 0, 1}));
    // Seen from both sides, as blades and litter are.
    ASSERT_TRUE(material->setPassState(0, gfx::Material::kCullWord, 0));
    tuft.vertices = quad;
    ASSERT_TRUE(tuft.load(mesh));
  }

  // Draws two frames and returns the second: grass lists built on a frame
  // are in both, whichever frame of the pair rebuilds them.
  template <typename Draw>
  Image twoFrames(Draw draw) {
    drawFrame(draw);
    return drawFrame(draw);
  }

  gfx::testing::MeshImages mesh;
  gfx::testing::TuftPrototype tuft{-1, 1, 1, -1, 0};
  gfx::Material* material = nullptr;
};

TEST_F(DecalDrawTest, RubbishDecalsStandAtTheirPlacesTurnedScaledAndTinted) {
  // A flat 2 x 4 quad across its up direction.
  ASSERT_NO_FATAL_FAILURE(makePrototype("RubbishInstanced", {{-1, 0, -2, 0, 0, 0}, {1, 0, -2, 0, 1, 0},
                                                             {-1, 0, 2, 0, 0, 1}, {1, 0, 2, 0, 1, 1}}));
  struct Place {
    float x, y, a, b, c;
  };
  const Place places[3] = {{-8, 8, 1, 0, 1}, {6, 0, 2, 0, 1}, {-4, -8, 1, 1.5707964f, 0.5f}};
  std::vector<rg::Decal> decals;
  for (const Place& p : places) {
    rg::Decal d{};
    d.position[0] = p.x, d.position[1] = p.y;
    d.up[2] = 1;  // facing the camera
    d.a = p.a, d.b = p.b, d.c = p.c;
    decals.push_back(d);
  }
  rg::DecalPrototype prototype{tuft.loaded, material, 3, nullptr};
  rg::Decals image{1, &prototype, 3, decals.data()};
  ASSERT_TRUE(RubbishImporter::create());
  ASSERT_TRUE(RubbishImporter::get()->attach(&image));

  Image frame = drawFrame([&] { RubbishImporter::get()->render(camera); });
  // Tipped from +y onto +z the mesh keeps its x along world x and its z
  // runs along world -y; a quarter turn about up swaps the two.
  Image expected = reference({{box(-9, -7, 6, 10), kOrange},
                              {box(4, 8, -4, 4), kOrange},
                              {box(-6, -2, -9, -7), 0xFF804000}});
  EXPECT_TRUE(sameFrame(frame, expected));
  RubbishImporter::get()->detach();
}

TEST_F(DecalDrawTest, ATrampledTuftLeansAlongThePushAndStandsUpAfterTheRecovery) {
  // An upright 2 x 4 tuft on its base.
  ASSERT_NO_FATAL_FAILURE(makePrototype("GrassInstanced", {{-1, 4, 0, 0, 0, 0}, {1, 4, 0, 0, 1, 0},
                                                           {-1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 1}}));
  ASSERT_TRUE(material->setVector4ByName("TuftHeight", {4, 0, 0, 0}));
  float origin[3] = {-16, -16, -16};
  rgtest::GridBuilder builder(1, 1, 1, 32.0f, origin);
  builder.add(0, -6, 0);
  std::vector<rg::DecalPrototype> prototypes{{tuft.loaded, material, 0, nullptr}};
  // Hold 1 s, upright 3 s after the touch; a push 0.25 past the radius bends by 2.
  rg::GrassParameters parameters{3, 1, 50, 8.0f / 3.0f};
  ASSERT_TRUE(GrassImporter::create());
  GrassImporter& grass = *GrassImporter::get();
  ASSERT_TRUE(grass.attach(&parameters, builder.build(prototypes)));
  auto draw = [&] { grass.render(camera, 0); };

  const Image upright = reference({{box(-1, 1, -6, -2), kOrange}});
  EXPECT_TRUE(sameFrame(twoFrames(draw), upright)) << "standing";

  EXPECT_FLOAT_EQ(grass.trample({-0.75f, -6, 0, 0}, 0.5f, {1, 0, 0, 0}, 2), 2.0f);
  // The top moves 2 along +x, the base stays: the sides run x = -1 + (y + 6) / 2 and x = 1 + (y + 6) / 2.
  const Image leaning = reference({{[](float x, float y) {
                                      const float shift = (y + 6) / 2;
                                      return y > -6 && y < -2 && x > -1 + shift && x < 1 + shift;
                                    },
                                    kOrange}});
  EXPECT_TRUE(sameFrame(twoFrames(draw), leaning)) << "trampled toward +x";
  for (int tick = 0; tick < 4; ++tick) grass.OnTimer(0.25f);
  EXPECT_TRUE(sameFrame(twoFrames(draw), leaning)) << "held through the hold";
  for (int tick = 0; tick < 8; ++tick) grass.OnTimer(0.25f);
  EXPECT_TRUE(sameFrame(twoFrames(draw), upright)) << "upright after the recovery";
  grass.detach();
}

// A 24 x 24 m lawn, its front up as levelc wants ground, and litter: a flat
// 2 x 2 m sheet of paper lying on its base.
constexpr const char* kLawn =
    "mtllib lot.mtl\no lawn\nv -12 0 -12\nv 12 0 -12\nv -12 0 12\nv 12 0 12\nusemtl lawn\nf 1 2 3\nf 2 4 3\n";
constexpr const char* kLitter =
    "mtllib lot.mtl\no sheet\nv -1 0 -1\nv 1 0 -1\nv -1 0 1\nv 1 0 1\nusemtl paper\nf 1 2 3\nf 2 4 3\n";
constexpr const char* kLotMaterials = "newmtl lawn\nKd 0 1 0\nnewmtl paper\nKd 1 0.5 0\n";

// A level's rubbish as levelc writes it, with the geometry file of its
// prototypes beside the scene, loaded by the scene loader and drawn.
class LevelDecalDrawTest : public scenetest::SceneTest, public gfx::testing::DrawDevice {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(DrawDevice::create());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_TRUE(RubbishImporter::create());
    // From 10 m above, down -y with -z up the picture, a metre a pixel.
    camera.setPosition({0, 10, 0, 0});
    camera.setDirection({0, -1, 0, 0}, {0, 0, -1, 0});
    math::Matrix44 ortho = {{{1 / kHalf, 0, 0, 0}, {0, 1 / kHalf, 0, 0}, {0, 0, -1 / 99.0f, 0}, {0, 0, -1 / 99.0f, 1}}};
    camera.setProjectionMatrix(&ortho);
  }
  void TearDown() override {
    // The scene's programs and buffers go before the device.
    handle.reset();
    RubbishImporter::destroy();
    gfx::testing::stopShaders();
    DrawDevice::destroy();
    SceneTest::TearDown();
  }
};

TEST_F(LevelDecalDrawTest, TheLevelsRubbishDrawsFromItsOwnGeometryFileAndProgram) {
  dir.write("src/lawn.obj", kLawn);
  dir.write("src/litter.obj", kLitter);
  dir.write("src/lot.mtl", kLotMaterials);
  levelc::LevelSource level;
  std::string error;
  ASSERT_TRUE(levelc::parseLevel(std::string("level lot\nmesh ground lawn.obj\nrubbish\n shader ") + VEL_SHADER_SPEC +
                                     "\n ground ground lawn\n density 0.012\n seed 3\n prototype litter.obj paper\nend\n",
                                 &level, &error))
      << error;
  levelc::BuiltDecals built;
  tools::RunFiles run;
  ASSERT_TRUE(levelc::buildDecals(level.decals.at(0), level, dir.path() + "/src", run, &built, &error)) << error;
  ASSERT_GT(built.decalCount, 1u);
  ASSERT_FALSE(built.geometryFile.empty());
  dir.write("scenes/lot/" + built.geometryFileName, std::string(built.geometryFile.begin(), built.geometryFile.end()));
  tools::scene::SceneWriter w;
  w.setRootDependencies({w.addSection({RubbishImporter::kTypeName, RubbishImporter::kVersion, 0, 0, {}, built.section})});
  write(w, "scenes/lot/lot.sbf");
  ASSERT_EQ(load("scenes/lot/lot.sbf", false), 0) << reports.text();
  const rg::Decals* decals = RubbishImporter::get()->decals();
  ASSERT_NE(decals, nullptr);
  ASSERT_NE(RubbishImporter::get()->drawOf(0), nullptr) << "the prototype has its mesh";

  Image frame = drawFrame([&] { RubbishImporter::get()->render(camera); });
  // Each sheet a 2 x 2 square about its place (no turn, no scale): world x
  // to the right, z down the picture. Pixels whose centre lies within a
  // tenth of a pixel of a sheet's edge may go either way.
  const std::uint32_t size = kSize;
  Image expected(size, size, kClear);
  std::vector<bool> unsure(size * size, false);
  for (std::uint32_t d = 0; d < decals->decalCount; ++d) {
    const float x0 = decals->decals[d].position[0] - 1 + kHalf, y0 = decals->decals[d].position[2] - 1 + kHalf;
    for (std::uint32_t y = 0; y < size; ++y)
      for (std::uint32_t x = 0; x < size; ++x) {
        const float dx = x + 0.5f - x0, dy = y + 0.5f - y0;
        if (dx > 0 && dx < 2 && dy > 0 && dy < 2) expected.at(x, y) = kOrange;
        if (dx > -0.1f && dx < 2.1f && dy > -0.1f && dy < 2.1f &&
            (std::fabs(dx) < 0.1f || std::fabs(dx - 2) < 0.1f || std::fabs(dy) < 0.1f || std::fabs(dy - 2) < 0.1f))
          unsure[y * size + x] = true;
      }
  }
  EXPECT_TRUE(platform::gpu::testing::colourMatches(frame, expected, 1, &unsure));
}

}  // namespace
