// Props of levelc kinds drawn on llvmpipe through SDL's offscreen driver:
// loaded from a scene with their geometry files, added to the render
// buckets by the environment and drawn by the buckets' passes; the whole
// frame against the reference of the props' top faces seen from above.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/environment/tests/environment_frame.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace game {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kSize = 64;
constexpr std::uint32_t kClear = 0xFF000000;

// A slab: x and z from lo to hi, y from bottom to top, in one material.
struct Slab {
  const char* name;
  float x0, z0, x1, z1, bottom, top;
  const char* material;
};

std::string slabObj(const Slab& s) {
  static const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                   {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
  std::ostringstream text;
  text << "mtllib props.mtl\no " << s.name << "\n";
  for (int k = 0; k < 8; ++k)
    text << "v " << ((k & 1) ? s.x1 : s.x0) << " " << ((k & 2) ? s.top : s.bottom) << " " << ((k & 4) ? s.z1 : s.z0)
         << "\n";
  text << "usemtl " << s.material << "\n";
  for (const auto& f : faces) text << "f " << f[0] << " " << f[1] << " " << f[2] << "\n";
  return text.str();
}

// The road (the level's own mesh), a barrel on it, and a crate made only by
// name, whose copy the test places itself.
const Slab kRoad = {"road", -6, -6, 6, 6, -0.2f, 0, "stone"};
const Slab kBarrel = {"barrel", -4.5f, -4, -1.5f, -1, 0, 0.05f, "wood"};
const Slab kCrate = {"crate", -1, -1, 1, 1, 0, 0.05f, "paint"};
constexpr float kCrateAt[3] = {3, 0, 2.5f};

const char* kMaterials = "newmtl stone\nKd 0.5 0.5 0.5\nnewmtl wood\nKd 0.8 0.4 0.2\nnewmtl paint\nKd 0.1 0.6 0.9\n";
constexpr std::uint32_t kStone = 0xFF808080, kWood = 0xFFCC6633, kPaint = 0xFF1A99E6;

std::string levelText() {
  return std::string("level props\nshader ") + LEVEL_MESH_SHADERS +
         " LevelMesh\n"
         "prop l_1_mediterranean road.obj\nbody road mesh motion=7 mass=0\n"
         "prop barrel barrel.obj\nbody barrel hull mass=5\n"
         "prop crate crate.obj create 0\nbody crate hull mass=2\n";
}

// Every pixel's colour channels within 3 of the reference's, except where
// the reference is not sure.
::testing::AssertionResult sameFrame(const Image& actual, const Image& expected, const std::vector<bool>& unsure) {
  return gpu::testing::colourMatches(actual, expected, 3, &unsure);
}

class EnvironmentDrawTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("props drawn", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    buckets_ = gfx::RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
    for (std::uint32_t layer : {0u, 1u}) ASSERT_TRUE(buckets_->setLayerCapacity(layer, 16));
    buckets_->createQueues(0, 1, 64);
    camera_.setAspect(1.0f);
    camera_.setPosition({0, 20, 0, 0});
    camera_.setDirection({0, -1, 0, 0}, {0, 0, -1, 0});
  }
  void TearDown() override {
    if (buckets_) gfx::RenderBuckets::destroy(buckets_);
    // The scene's geometry and shaders go before the device.
    handle.reset();
    EnvironmentSceneTest::TearDown();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  Image drawFrame() { return envtest::drawEnvironmentFrame(*buckets_, environment(), camera_, kSize, kClear); }

  // The slab's top face in the colour, painted over what the reference
  // holds; pixels whose centre lies within a tenth of a pixel of its edge
  // are left unsure.
  void paintTop(const Slab& s, const float at[3], std::uint32_t colour, Image* reference, std::vector<bool>* unsure) {
    math::Vector4 a = camera_.projectToScreen({s.x0 + at[0], s.top + at[1], s.z0 + at[2], 1}, kSize, kSize);
    math::Vector4 b = camera_.projectToScreen({s.x1 + at[0], s.top + at[1], s.z1 + at[2], 1}, kSize, kSize);
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const bool near = (std::fabs(cx - x0) < 0.1f || std::fabs(cx - x1) < 0.1f) && cy > y0 - 0.1f && cy < y1 + 0.1f;
        const bool nearRow = (std::fabs(cy - y0) < 0.1f || std::fabs(cy - y1) < 0.1f) && cx > x0 - 0.1f && cx < x1 + 0.1f;
        if (near || nearRow) (*unsure)[y * kSize + x] = true;
        if (cx > x0 && cx < x1 && cy > y0 && cy < y1) reference->at(x, y) = colour;
      }
  }

  const std::map<std::string, std::string> files() const {
    return {{"road.obj", slabObj(kRoad)},
            {"barrel.obj", slabObj(kBarrel)},
            {"crate.obj", slabObj(kCrate)},
            {"props.mtl", kMaterials}};
  }

  gfx::RenderBuckets* buckets_ = nullptr;
  gfx::Camera camera_;
};

TEST_F(EnvironmentDrawTest, ThePropsAndACopyByNameDrawTheirTopsWhereTheCameraSeesThem) {
  // The level's geometry files lie where the game finds them, beside the scene.
  Built built;
  std::string error;
  ASSERT_TRUE(build(levelText(), files(), &built, &error)) << error;
  for (auto& mesh : built.meshes) {
    ASSERT_FALSE(mesh->geometryName().empty()) << mesh->name();
    const std::vector<std::uint8_t>& bytes = mesh->geometryFile();
    dir.write(mesh->geometryName(), std::string(bytes.begin(), bytes.end()));
  }
  writeScene({&built}, "level.sbf");
  ASSERT_EQ(load("level.sbf", false), 0);
  ASSERT_EQ(environment().count(), 2u);
  for (const char* kind : {"l_1_mediterranean", "barrel"}) {
    const gfx::RenderItem* item = objectOf(kind)->instance()->layers[0].nodes[0].item;
    ASSERT_NE(item->material, nullptr) << kind;
    ASSERT_TRUE(static_cast<const gfx::win32::RenderStaticGeometry*>(item->entity)->isDrawable()) << kind;
  }
  EnvironmentObject* crate = EnvironmentFactory::createByName("crate");
  ASSERT_NE(crate, nullptr);
  math::Matrix44 placed = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {kCrateAt[0], kCrateAt[1], kCrateAt[2], 1}}};
  crate->setTransform(placed);

  Image frame = drawFrame();
  Image reference(kSize, kSize, kClear);
  std::vector<bool> unsure(kSize * kSize, false);
  const float here[3] = {0, 0, 0};
  paintTop(kRoad, here, kStone, &reference, &unsure);
  paintTop(kBarrel, here, kWood, &reference, &unsure);
  // The copy's node sits at the placed point, the slab about it.
  paintTop(kCrate, kCrateAt, kPaint, &reference, &unsure);
  EXPECT_TRUE(sameFrame(frame, reference, unsure));

  // Frames after physics steps: the dynamic props' fade stays full well
  // inside their class's radius, and they keep drawing opaque.
  for (int i = 0; i < 5; ++i) {
    environment().postPhysics(0.016f);
    frame = drawFrame();
  }
  EXPECT_TRUE(sameFrame(frame, reference, unsure));

  // Hidden, the barrel draws nothing: the road shows where it stood.
  objectOf("barrel")->setVisible(false);
  frame = drawFrame();
  reference = Image(kSize, kSize, kClear);
  std::fill(unsure.begin(), unsure.end(), false);
  paintTop(kRoad, here, kStone, &reference, &unsure);
  paintTop(kCrate, kCrateAt, kPaint, &reference, &unsure);
  EXPECT_TRUE(sameFrame(frame, reference, unsure));
  delete crate;
}

// A scene whose geometry files are missing loads, says which geometry it
// lacks, and its props draw nothing.
TEST_F(EnvironmentDrawTest, WithoutItsGeometryFileAPropIsReportedAndDrawsNothing) {
  Built built;
  std::string error;
  ASSERT_TRUE(build(levelText(), files(), &built, &error)) << error;
  writeScene({&built}, "level.sbf");
  ASSERT_EQ(load("level.sbf", false), 0);
  EXPECT_NE(reports.text().find("The level geometry \"scenes/props/barrel.geo\" cannot be loaded"), std::string::npos)
      << reports.text();
  const gfx::RenderItem* item = objectOf("barrel")->instance()->layers[0].nodes[0].item;
  EXPECT_FALSE(static_cast<const gfx::win32::RenderStaticGeometry*>(item->entity)->isDrawable());
  Image frame = drawFrame();
  EXPECT_TRUE(sameFrame(frame, Image(kSize, kSize, kClear), std::vector<bool>(kSize * kSize, false)));
}

// levelc refuses a shader line whose list or shader cannot be had, with the reason.
TEST_F(EnvironmentDrawTest, AShaderTheLevelCannotHaveRefusesTheLevel) {
  struct Case {
    std::string line;
    const char* error;
  };
  const Case cases[] = {
      {std::string("shader ") + LEVEL_MESH_SHADERS + " NoSuchShader", "no shader \"NoSuchShader\""},
      {"shader no_such_list.xml LevelMesh", "no_such_list.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Built built;
    std::string error;
    EXPECT_FALSE(build("level props\n" + c.line + "\nprop barrel barrel.obj\nbody barrel hull mass=5\n", files(),
                       &built, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Nor may a mesh ask for a shader its list lacks.
  Built built;
  std::string error;
  EXPECT_FALSE(build(std::string("level props\nshader ") + LEVEL_MESH_SHADERS +
                         " LevelMesh\nprop barrel barrel.obj\nbody barrel hull mass=5\nmeshshader barrel NoSuchShader\n",
                     files(), &built, &error));
  EXPECT_NE(error.find("no shader \"NoSuchShader\""), std::string::npos) << error;
}

}  // namespace
}  // namespace game
