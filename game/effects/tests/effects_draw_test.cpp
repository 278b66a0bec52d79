// What a player sees of the sparks and a trail: frames drawn on llvmpipe
// through SDL's offscreen driver from a writer-made level, compared whole
// with reference frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/effects/sparks_manager.h"
#include "game/effects/tests/effects_fixture.h"
#include "game/effects/trail_import.h"
#include "game/environment/scene_instance.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tests/render_device_fixture.h"
#include "math/types/color.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace game {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kSize = 32;
constexpr std::uint32_t kBackground = 0xFF404040;
constexpr float kDepth = 10;
// Red, a quarter green, half transparent.
const math::Color kSparkColor{1.0f, 0.25f, 0.0f, 0.5f};

// A quad of the item's own space, x from -1 to 0 and y from -1 to 1, that
// every instance shares as static geometry is shared.
class SharedQuad final : public gfx::DynamicObject {
 public:
  explicit SharedQuad(const gfx::geo::VertexLayout& layout) : DynamicObject(4 * sizeof(float[3]), kTriangleStrip, 0) {
    setVertexLayout(layout);
    const float strip[4][3] = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 1, 0}};
    if (void* v = lock(true)) std::memcpy(v, strip, sizeof strip);
    unlock(4);
  }
  gfx::RenderEntity* createInstance(const mem::PoolRef&, datacompile::CreateContext*) override { return this; }
  void destroyInstance(const mem::PoolRef&, datacompile::CreateContext*) override {}
};

// Every pixel's colour channels within 3 of the reference frame's.
::testing::AssertionResult sameFrame(const Image& actual, const Image& expected) {
  return gpu::testing::colourMatches(actual, expected, 3);
}

std::uint32_t channelOf(std::uint32_t argb, int shift) { return argb >> shift & 0xFF; }

// The colour over the background as the blend word mixes it: additive
// (source x alpha + destination) or over (source x alpha + destination x (1 - alpha)).
std::uint32_t blended(const math::Color& c, std::uint32_t under, bool additive) {
  const float source[3] = {c.b, c.g, c.r};
  std::uint32_t out = 0xFF000000;
  for (int k = 0; k < 3; ++k) {
    const float dst = static_cast<float>(channelOf(under, 8 * k));
    const float v = source[k] * 255.0f * c.a + dst * (additive ? 1.0f : 1.0f - c.a);
    out |= static_cast<std::uint32_t>(std::lround(std::min(v, 255.0f))) << (8 * k);
  }
  return out;
}

class EffectsDrawTest : public effectstest::EffectsSceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("effects draw test", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(EffectsSceneTest::SetUp());
    gfx::Shader* flat = gfx::ShaderManager::get()->findShader("DynObjColorWorld");
    ASSERT_NE(flat, nullptr);
    ASSERT_TRUE(layout.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3));
    quad = std::make_unique<SharedQuad>(layout);
    levelMaterial.reset(flat->createMaterial());
    ASSERT_NE(levelMaterial, nullptr);
    levelMaterial->setPassState(0, gfx::Material::kCullWord, gfx::state_words::kNone);
    levelMaterial->setPassState(0, gfx::Material::kDepthWord, gfx::state_words::kNone);
    levelMaterial->setPassState(0, gfx::Material::kBlendWord, gfx::state_words::kBlendOff);
    ASSERT_TRUE(levelMaterial->setColorByName("Color", kSparkColor));
    camera.setAspect(1.0f);
    buckets = gfx::RenderBuckets::create();
    ASSERT_NE(buckets, nullptr);
    ASSERT_TRUE(buckets->setLayerCapacity(0, 16));
    buckets->createQueues(0, 1, 64);
    // World units per pixel at the quads' depth.
    unit = kDepth * std::tan(camera.fov / 2) / (kSize / 2);
  }
  void TearDown() override {
    gfx::RenderBuckets::destroy(buckets);
    EffectsSceneTest::TearDown();
    levelMaterial.reset();
    quad.reset();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  // The level's mesh items draw the quad with the level's material.
  void dressForDrawing(LevelMesh* mesh) {
    ASSERT_NE(mesh, nullptr);
    for (std::uint32_t l = 0; l < 2; ++l)
      for (std::uint32_t i = 0; i < mesh->layers[l].count; ++i) {
        mesh->layers[l].nodes[i].item->material = levelMaterial.get();
        mesh->layers[l].nodes[i].item->entity = quad.get();
      }
  }

  // The blended list of layer 0 drawn by one pass over the background.
  Image draw() {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    buckets->resetQueue(0, 0);
    EXPECT_NE(buckets->beginPass(0, 0, gfx::RenderBuckets::kBlendedPass, camera), nullptr);
    buckets->addList(0, 0, buckets->getBlendedList(0), nullptr);
    buckets->endPass(0, 0);
    rd.endScene(0);
    Image frame = gfx::testing::readBackBuffer(kSize, kSize);
    rd.present();
    buckets->clearLists();
    return frame;
  }

  // The reference: the background with world rectangles at the quads' depth
  // (x0 to x1, y0 to y1) in the given colour.
  struct Rectangle {
    float x0, x1, y0, y1;
    std::uint32_t color;
  };
  Image reference(std::initializer_list<Rectangle> rectangles) {
    Image expected(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) expected.at(x, y) = kBackground;
    for (const Rectangle& r : rectangles) {
      math::Vector4 a = camera.projectToScreen({r.x0, r.y0, kDepth, 0}, kSize, kSize);
      math::Vector4 b = camera.projectToScreen({r.x1, r.y1, kDepth, 0}, kSize, kSize);
      for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
          const float cx = x + 0.5f, cy = y + 0.5f;
          if (cx > std::min(a.x, b.x) && cx < std::max(a.x, b.x) && cy > std::min(a.y, b.y) && cy < std::max(a.y, b.y))
            expected.at(x, y) = r.color;
        }
    }
    return expected;
  }

  gfx::geo::VertexLayout layout;
  std::unique_ptr<SharedQuad> quad;
  std::unique_ptr<gfx::Material> levelMaterial;
  gfx::Camera camera;
  gfx::RenderBuckets* buckets = nullptr;
  float unit = 0;
};

// One spark from a hit at 45 degrees with no tilt, spread or offset: 8 pixels
// long, 4 thick, added to what lies behind it; it flies back along itself.
TEST_F(EffectsDrawTest, ASparkIsAddedOverTheSceneAndFliesBackAlongItself) {
  ASSERT_TRUE(SparksManager::create());
  sparks::SparksSettings s{};
  s.SparkVelocity = 5;
  s.MinScale = 2 * unit;
  s.MaxScale = 26 * unit;
  s.ScaleVelocity = 1;
  s.TimeLeft = 1;
  s.MinCollisionSpeed = 5;
  s.MaxCollisionSpeed = 25;
  s.MaxSparksOnCollision = 1;
  effectstest::EffectMesh spark(SparksManager::kMeshName, false);
  ASSERT_TRUE(loadScene({meshSection(spark), recordSection(SparksManager::kTypeName, SparksManager::kVersion, s)}));
  ASSERT_NO_FATAL_FAILURE(dressForDrawing(MeshImport::get()->findMesh(SparksManager::kMeshName)));
  SparksManager& sparks = *SparksManager::get();
  // Sliding at 10: a quarter of the way from the shortest to the longest.
  sparks.spawnOnCollision({4 * unit, 0, kDepth, 0}, {0, 1, 0, 0}, {10, -10, 0, 0});
  ASSERT_EQ(sparks.count(), 1u);
  const std::uint32_t lit = blended(kSparkColor, kBackground, true);
  sparks.render(camera, *buckets);
  EXPECT_TRUE(sameFrame(draw(), reference({{-4 * unit, 4 * unit, -2 * unit, 2 * unit, lit}})));
  // Half its own length back: 4 pixels.
  sparks.update(0.1f);
  sparks.render(camera, *buckets);
  EXPECT_TRUE(sameFrame(draw(), reference({{-8 * unit, 0, -2 * unit, 2 * unit, lit}})));
  handle.reset();
  SparksManager::destroy();
}

// A car moving across the view leaves copies of itself, half seen over the
// scene, at the start and halfway; once faded below zero they are gone.
TEST_F(EffectsDrawTest, ATrailLeavesFadingCopiesAlongThePath) {
  ASSERT_TRUE(trail::TrailImport::create());
  trail::TrailData d{};
  d.delay = 0.01f;
  d.alphaSpeed = 1;
  d.maxCount = 4;
  d.maxAlpha = 1;
  d.trailsOnFrame = 2;
  ASSERT_TRUE(loadScene({recordSection(trail::TrailImport::kTypeName, trail::TrailImport::kVersion, d)}));
  levelc::MeshBuilder car("car");
  gfx::SceneNode* root = car.addNode("root", effectstest::at(0, 0, 0));
  car.addToLayer(0, car.addItem(root, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}}));
  LevelMesh* description = car.finish();
  ASSERT_NO_FATAL_FAILURE(dressForDrawing(description));
  gfx::SceneInstance* source = gfx::SceneInstance::create(description, mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(source, nullptr);
  // 4 pixels wide and 4 high: the copies must keep the car's scale.
  math::Matrix44 pose = effectstest::at(-8 * unit, 0, kDepth);
  pose.m[0][0] = 4 * unit;
  pose.m[1][1] = 2 * unit;
  source->root->setLocalMatrix(pose);
  trail::TrailImport& trails = *trail::TrailImport::get();
  trails.update(0.02f, true, source);
  trails.destroyInstances();
  pose.m[3][0] = 8 * unit;
  source->root->setLocalMatrix(pose);
  trails.update(0.02f, true, source);
  trails.render(*buckets);
  const std::uint32_t ghost = blended(kSparkColor, kBackground, false);
  EXPECT_TRUE(sameFrame(draw(), reference({{-12 * unit, -8 * unit, -2 * unit, 2 * unit, ghost},
                                           {-4 * unit, 0, -2 * unit, 2 * unit, ghost}})));
  trails.update(1.0f, false, source);
  trails.render(*buckets);
  EXPECT_TRUE(sameFrame(draw(), reference({})));
  handle.reset();
  trail::TrailImport::destroy();
  gfx::SceneInstance::destroy(source, mem::getSystemDefaultPool(), nullptr);
}

}  // namespace
}  // namespace game
