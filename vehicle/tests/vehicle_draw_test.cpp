// Cars drawn on llvmpipe through the render buckets the way the level draws
// them: the contact fixture's cars with their meshes in the harbour's level
// shader, and the sand traces they lay drawn in clones of a "wheelTrace"
// mesh's material with test textures; whole frames against stored references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/device/render_device.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tests/stb_decoder.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "vehicle/tests/vehicle_contact_fixture.h"
#include "vehicle/vehicle_effects.h"

namespace {

using namespace vehicletest;
namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kSize = 128;
constexpr std::uint32_t kClear = 0xFF203040;
constexpr char kSurface[] = "velValueEditor_objectHasValue_SurfaceType";

class VehicleDrawTest : public ContactSceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("cars drawn", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    meshShaders = LEVEL_MESH_SHADERS;
    tune = [](CarParts& parts) { parts.game.wheelTraceWidth = 0.4f; };
    ContactSceneTest::SetUp();
    if (HasFatalFailure()) return;
    buckets = gfx::RenderBuckets::create();
    ASSERT_NE(buckets, nullptr);
    for (std::uint32_t layer : {0u, 1u, 2u}) ASSERT_TRUE(buckets->setLayerCapacity(layer, 64));
    buckets->createQueues(0, 1, 64);
    camera.setAspect(1.0f);
    camera.setNearPlane(0.1f);
    // The cars share their meshes: the one drawn last would place both.
    rival->hide(0.0f);
  }
  void TearDown() override {
    if (buckets) gfx::RenderBuckets::destroy(buckets);
    ContactSceneTest::TearDown();
    textures.reset();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  // The level's trace mesh, its item in list 2, in the list's WheelTrace shader.
  void loadTraceMesh() {
    Built built;
    std::string error;
    ASSERT_TRUE(build(std::string("level traces\nshader ") + LEVEL_MESH_SHADERS +
                          " LevelMesh\nmesh wheelTrace trace.obj\nlayer 2 paint\nmeshshader wheelTrace WheelTrace\n",
                      {{"trace.obj", "mtllib trace.mtl\n" + envtest::obj({{"trace", 0, 0, 0, 0.2f}})},
                       {"trace.mtl", "newmtl paint\nKd 0.1 0.1 0.1\n"}},
                      &built, &error))
        << error;
    const std::vector<std::uint8_t>& geometry = built.meshes[0]->geometryFile();
    dir.write(built.meshes[0]->geometryName(), std::string(geometry.begin(), geometry.end()));
    writeScene({&built}, "traces.sbf");
    ASSERT_EQ(loadOwn("traces.sbf"), 0);
  }

  // The player's two texture references: grey and white bands across for
  // the colour, normals leaning to and fro along the trace for the relief.
  void giveTextures() {
    textures = std::make_unique<gfx::tex::TextureList>();
    const std::uint32_t colour[16] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::uint32_t bump[16] = {0xFF80C0E0, 0xFF80C0E0, 0xFF80C0E0, 0xFF80C0E0, 0xFF8080FF, 0xFF8080FF,
                                    0xFF8080FF, 0xFF8080FF, 0xFF8040E0, 0xFF8040E0, 0xFF8040E0, 0xFF8040E0,
                                    0xFF8080FF, 0xFF8080FF, 0xFF8080FF, 0xFF8080FF};
    const std::uint32_t* pixels[2] = {colour, bump};
    for (int t = 0; t < 2; ++t) {
      gfx::tex::win32::Texture* made = textures->createTexture(4, 4, pixels[t], t ? "trace_bump" : "trace_colour");
      ASSERT_NE(made, nullptr);
      textureData[t].texture.setStatic(made);
      // The car's own copy of its tuning: the image's references are empty in the fixture.
      const_cast<game::VehicleGameData&>(player->gameData()).textures[t] = &textureData[t];
    }
  }

  // A property stays as first set, so a typed ground is a new floor in the old one's place.
  void ground(int type) {
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    world->removeEntity(floor.get());
    floor = physics_test::makeMeshPlane(200.0f, 20);
    setInt(floor.get(), kSurface, type);
    ASSERT_TRUE(world->addEntity(floor.get()));
    world->stepWorldOnce();
  }

  // A race frame, the cars kept rolling forward at the speed.
  void frame(float speed) {
    for (game::Vehicle* car : {player, rival})
      car->chassis()->setLinearVelocity({0, car->chassis()->linearVelocity().y, speed, 0});
    step();
    for (game::Vehicle* car : {player, rival}) car->update(kDt);
  }

  // The cars into the buckets' lists as the level's frame puts them, then an
  // opaque and a blended pass over the three lists; the back buffer read back.
  Image draw() {
    buckets->clearLists();
    game::EnvironmentBuckets lists;
    for (std::uint32_t group : {0u, 1u}) {
      lists.groups[group][0] = buckets->getOpaqueList(group);
      lists.groups[group][1] = buckets->getBlendedList(group);
    }
    lists.separate[0] = buckets->getOpaqueList(2);
    lists.separate[1] = buckets->getBlendedList(2);
    for (game::Vehicle* car : {player, rival}) car->render(true, camera, lists);
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    buckets->resetQueue(0, 0);
    for (std::uint32_t flags : {gfx::RenderBuckets::kOpaquePass, gfx::RenderBuckets::kBlendedPass}) {
      EXPECT_NE(buckets->beginPass(0, 0, flags, camera), nullptr);
      for (std::uint32_t layer : {0u, 1u, 2u})
        buckets->addList(0, 0,
                         flags == gfx::RenderBuckets::kOpaquePass ? buckets->getOpaqueList(layer)
                                                                  : buckets->getBlendedList(layer),
                         nullptr);
      buckets->endPass(0, 0);
    }
    rd.endScene(0);
    Image image = gfx::testing::readBackBuffer(kSize, kSize);
    rd.present();
    return image;
  }

  // With VEL_SAVE_FRAMES set, the frame is written there to be looked at.
  static void save(const Image& image, const char* name) {
    const char* folder = std::getenv("VEL_SAVE_FRAMES");
    if (!folder || !*folder) return;
    EXPECT_TRUE(gpu::testing::writePng(std::string(folder) + "/" + name + ".png", image));
  }

  static ::testing::AssertionResult matchesReference(const Image& image, const char* name) {
    Image reference;
    if (!gfx::testing::readPng(std::string(VEHICLE_DRAW_DATA) + "/" + name + ".png", &reference))
      return ::testing::AssertionFailure() << "no reference " << name;
    return gpu::testing::colourMatches(image, reference, 8);
  }

  static float valueOf(const gfx::Material* material, const char* name) {
    float value = -1.0f;
    EXPECT_TRUE(material->getFloatArray(material->getParamIndex(name), &value, 1)) << name;
    return value;
  }

  gfx::RenderBuckets* buckets = nullptr;
  gfx::Camera camera;
  std::unique_ptr<gfx::tex::TextureList> textures;
  game::VehicleTexData textureData[2];
};

TEST_F(VehicleDrawTest, ACarAtRestDrawsItsBodyAndWheelsInTheLevelShader) {
  for (int i = 0; i < 30; ++i) frame(0.0f);
  math::Vector4 at = game::physics::toVector4(player->chassis()->position());
  camera.setPosition({at.x + 4.0f, at.y + 3.0f, at.z - 5.0f, 0});
  camera.lookAt({at.x, at.y, at.z, 0}, {0, 1, 0, 0});
  Image image = draw();
  save(image, "car_at_rest");
  EXPECT_EQ(player->surfaceEffects().drawn, game::VehicleEffects::kBody);
  EXPECT_TRUE(matchesReference(image, "car_at_rest"));
}

TEST_F(VehicleDrawTest, SandTracesDrawBehindTheCarInTheTraceMeshsMaterial) {
  ASSERT_NO_FATAL_FAILURE(loadTraceMesh());
  ASSERT_NO_FATAL_FAILURE(giveTextures());
  ground(3);
  for (int i = 0; i < 40; ++i) frame(8.0f);
  math::Vector4 at = game::physics::toVector4(player->chassis()->position());
  // From above, the car at the top of the picture and its trail below it.
  camera.setPosition({at.x, at.y + 7.0f, at.z - 1.5f, 0});
  camera.setDirection({0, -1, 0, 0}, {0, 0, 1, 0});
  Image image = draw();
  save(image, "sand_traces");

  const game::VehicleEffects& fx = player->surfaceEffects();
  const game::VehicleEffects::TraceDraw& traces = fx.traceDraw[game::VehicleEffects::kSandTraces];
  ASSERT_NE(traces.material, nullptr);
  ASSERT_NE(traces.geometry, nullptr);
  EXPECT_EQ(valueOf(traces.material, "diffuseFactor"), 0.0f);
  EXPECT_EQ(valueOf(traces.material, "bumpFactor"), 1.0f);
  EXPECT_EQ(valueOf(traces.material, "shininess"), 20.0f);
  EXPECT_EQ(traces.material->getTexture(traces.material->getParamIndex("bump_texture")),
            textureData[1].texture.get());
  const game::VehicleEffects::TraceDraw& skids = fx.traceDraw[game::VehicleEffects::kSkidMarks];
  ASSERT_NE(skids.material, nullptr);
  EXPECT_EQ(valueOf(skids.material, "diffuseFactor"), 1.0f);
  EXPECT_EQ(valueOf(skids.material, "bumpFactor"), 0.0f);
  EXPECT_EQ(valueOf(skids.material, "shininess"), 20.0f);
  EXPECT_EQ(skids.material->getTexture(skids.material->getParamIndex("diffuse_texture")),
            textureData[0].texture.get());

  // Two triangles between each pair of joined segments of every wheel.
  int joined = 0;
  for (const game::TraceStrip& strip : fx.traces)
    for (int i = 1; i < strip.count(); ++i) joined += strip.at(i).joined ? 1 : 0;
  ASSERT_GT(joined, 8);
  EXPECT_EQ(traces.geometry->getVertexCount(), 6 * joined);
  // Blended, in the lists of the trace mesh's item (the separate ones).
  gfx::RenderItemList opaque, blended, group[2];
  for (gfx::RenderItemList* l : {&opaque, &blended, &group[0], &group[1]}) l->reserve(32);
  game::EnvironmentBuckets lists;
  lists.groups[0][0] = &group[0];
  lists.groups[0][1] = &group[1];
  lists.separate[0] = &opaque;
  lists.separate[1] = &blended;
  player->render(true, camera, lists);
  ASSERT_EQ(blended.count(), 1u);
  EXPECT_EQ(blended[0], &traces.item);
  EXPECT_EQ(opaque.count(), 0u);

  EXPECT_TRUE(matchesReference(image, "sand_traces"));

  // Standing, the strips do not change: the same geometry is drawn again, not rewritten.
  const gfx::DynamicObject* made = traces.geometry.get();
  std::uint64_t written = traces.written;
  frame(0.0f);
  draw();
  EXPECT_EQ(traces.geometry.get(), made);
  EXPECT_EQ(traces.written, written);

  // The level's mesh goes, and the clones of its material with it.
  loaders.pop_back();
  blended.clear();
  player->render(true, camera, lists);
  EXPECT_EQ(blended.count(), 0u);
  for (const game::VehicleEffects::TraceDraw& d : fx.traceDraw) {
    EXPECT_EQ(d.material, nullptr);
    EXPECT_EQ(d.geometry, nullptr);
  }
}

TEST_F(VehicleDrawTest, WithoutATraceMeshNothingOfTheTracesIsMade) {
  ground(3);
  for (int i = 0; i < 40; ++i) frame(8.0f);
  draw();
  for (const game::VehicleEffects::TraceDraw& d : player->surfaceEffects().traceDraw) {
    EXPECT_EQ(d.material, nullptr);
    EXPECT_EQ(d.geometry, nullptr);
  }
  EXPECT_GT(player->surfaceEffects().traces[0].count(), 3) << "the strips are laid all the same";
}

}  // namespace
