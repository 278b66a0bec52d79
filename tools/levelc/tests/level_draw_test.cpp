// The demo harbour the build made, its props drawn on llvmpipe through the
// render buckets: every prop's items draw from its geometry file, and each
// loose prop shows its top, in its colour under the static shadows, to a
// camera straight above it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_frame.h"
#include "game/ports/static_shadows.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kSize = 64;

class LevelDrawTest : public leveltest::HarbourSceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HarbourSceneTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("harbour props", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    buckets_ = gfx::RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
    for (std::uint32_t layer : {0u, 1u}) ASSERT_TRUE(buckets_->setLayerCapacity(layer, 64));
    buckets_->createQueues(0, 1, 128);
  }
  void TearDown() override {
    if (buckets_) gfx::RenderBuckets::destroy(buckets_);
    handle.reset();  // the scene's geometry and shaders go before the device
    HarbourSceneTest::TearDown();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  Image drawFrame(const gfx::Camera& camera) {
    return envtest::drawEnvironmentFrame(*buckets_, game::EnvironmentImporter::get()->environment(), camera, kSize);
  }

  gfx::RenderBuckets* buckets_ = nullptr;
};

TEST_F(LevelDrawTest, EveryPropDrawsAndEachLoosePropShowsItsTopInItsColour) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::Environment& environment = game::EnvironmentImporter::get()->environment();
  ASSERT_EQ(environment.count(), 17u);
  int loose = 0;
  for (std::uint32_t i = 0; i < environment.count(); ++i) {
    game::EnvironmentObject& o = *environment.at(i);
    SCOPED_TRACE(o.instance()->name);
    const auto& items = o.instance()->layers[0];
    ASSERT_GT(items.count, 0u);
    for (std::uint32_t k = 0; k < items.count; ++k) {
      const gfx::RenderItem* item = items.nodes[k].item;
      ASSERT_NE(item->material, nullptr);
      EXPECT_TRUE(static_cast<const gfx::win32::RenderStaticGeometry*>(item->entity)->isDrawable());
    }
    if (!o.isDynamic() || o.bodyCount() != 1 || items.count != 1) continue;
    // Straight above the body's node, ten metres up: the middle pixel lies
    // on the prop's top face, lit from above in full.
    const gfx::SceneNode& node = *o.bodyNode(0);
    const math::Vector4 at = {node.world.m[3][0], node.world.m[3][1], node.world.m[3][2], 0};
    gfx::Camera camera;
    camera.setAspect(1.0f);
    camera.setPosition({at.x, at.y + 10, at.z, 0});
    camera.setDirection({0, -1, 0, 0}, {0, 0, -1, 0});
    Image frame = drawFrame(camera);
    const gfx::Material& material = *items.nodes[0].item->material;
    float diffuse[4] = {};
    ASSERT_TRUE(material.getFloatArray(material.getParamIndex("DiffuseColor"), diffuse, 4));
    float shade = std::clamp(game::ports::sampleStaticShadow(at.x, at.z) / 255.0f, 0.4f, 1.0f);
    const std::uint32_t pixel = frame.at(kSize / 2, kSize / 2);
    for (int c = 0; c < 3; ++c) {
      const int want = static_cast<int>(std::lround(diffuse[c] * shade * 255));
      EXPECT_NEAR(static_cast<int>(pixel >> (16 - 8 * c) & 0xFF), want, 3) << "channel " << c << std::hex << " " << pixel;
    }
    ++loose;
  }
  EXPECT_EQ(loose, 12) << "the six barrels and the six cones";
}

}  // namespace
