#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tests/colored_rectangles_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
namespace words = state_words;
using gpu::testing::Image;
using gfx::testing::over;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0x800000FF;
// Less-or-equal without writes: the blended band must not hide what follows it.
constexpr std::uint32_t kDepthTestNoWrites = 3;

// Every pixel's colour channels within 3 of the reference frame's.
::testing::AssertionResult sameFrame(const Image& actual, const Image& expected) {
  return gpu::testing::colourMatches(actual, expected, 3);
}

// The buckets driving two passes.
class RenderBucketsDrawTest : public gfx::testing::ColoredRectanglesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ColoredRectanglesTest::SetUp());
    buckets_ = RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
  }

  void TearDown() override {
    RenderBuckets::destroy(buckets_);
    ColoredRectanglesTest::TearDown();
  }

  RenderBuckets* buckets_ = nullptr;
};

// The blended band is nearer but drawn by the second pass: it lands over both
// opaque halves only when the opaque pass has drawn them first.
TEST_F(RenderBucketsDrawTest, TheBlendedPassLandsOverTheOpaqueOne) {
  Material* opaque = material(words::kBlendOff, words::kDepthLessEqualWrite);
  Material* blended = material(words::kBlendAlpha, kDepthTestNoWrites);
  // Half the view's height at depth z is z · tan(fov / 2); the band covers the middle half.
  const float slope = std::tan(camera_.fov / 2);
  int geometry = 0;
  const game::MeshDrawEntry layer0[] = {{rectangle(0, 40, 10, kRed, opaque), &geometry, 0},
                                        {rectangle(-40, 0, 10, kGreen, opaque), &geometry, 0}};
  const game::MeshDrawEntry layer1[] = {
      {rectangle(-0.5f * 5 * slope, 0.5f * 5 * slope, 5, kBlue, blended), &geometry, 1}};
  ASSERT_TRUE(buckets_->setLayerCapacity(0, 4));
  ASSERT_TRUE(buckets_->setLayerCapacity(1, 4));
  buckets_->addMeshItems(0, layer0);
  buckets_->addMeshItems(1, layer1);
  buckets_->createQueues(0, 1, 64);
  buckets_->createQueues(1, 1, 64);

  rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
  rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  buckets_->resetQueue(0, 0);
  buckets_->resetQueue(1, 0);
  ASSERT_NE(buckets_->beginPass(0, 0, RenderBuckets::kOpaquePass, camera_), nullptr);
  buckets_->addList(0, 0, buckets_->getOpaqueList(0), nullptr);
  buckets_->endPass(0, 0);
  ASSERT_NE(buckets_->beginPass(1, 0, RenderBuckets::kBlendedPass, camera_), nullptr);
  buckets_->addList(1, 0, buckets_->getBlendedList(1), nullptr);
  buckets_->endPass(1, 0);
  rd().endScene(0);
  Image frame = read();
  rd().present();

  Image expected(kSize, kSize);
  for (std::uint32_t y = 0; y < kSize; ++y) {
    const std::uint32_t below = y < kSize / 2 ? kRed : kGreen;
    const bool banded = y >= kSize / 4 && y < 3 * kSize / 4;
    for (std::uint32_t x = 0; x < kSize; ++x) expected.at(x, y) = banded ? over(kBlue, below) : below;
  }
  EXPECT_TRUE(sameFrame(frame, expected));
}

}  // namespace
}  // namespace gfx
