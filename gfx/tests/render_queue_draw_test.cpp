/*
 * Renders one sorted pass and reads the pixels back, so the draw order is checked through the
 * blended result. Three overlapping rectangles enter the queue nearest first, and the pass sorts
 * them by node depth before it draws them. Top, middle and bottom of the image then hold different
 * mixes of colour, and the middle one depends on which blended band was drawn first.
 */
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
#include "gfx/material/material_system.h"
#include "gfx/queue/render_queue.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/colored_rectangles_fixture.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using gfx::testing::over;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0x8000FF00, kBlue = 0x800000FF;
// Colour and alpha each source × source alpha + destination × (1 − source alpha).
constexpr std::uint32_t kAlphaBlend = 1 | 2u << 4 | 3u << 9 | 2u << 17 | 3u << 22;
constexpr std::uint32_t kDepthTestNoWrites = 3;

// Alpha is left out, as the shift stops before 24. Each channel may be off by 3 for rounding: 0x80
// matches 0x83 but not 0x84.
bool nearRgb(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3) return false;
  return true;
}

// A pass of the queue.
class RenderQueueDrawTest : public gfx::testing::ColoredRectanglesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ColoredRectanglesTest::SetUp());
    queue_ = RenderQueue::create("async_renderer", 16, 8);
    ASSERT_NE(queue_, nullptr);
  }

  void TearDown() override {
    RenderQueue::destroy(queue_);
    ColoredRectanglesTest::TearDown();
  }

  RenderQueue* queue_ = nullptr;
};

// Added nearest first, drawn farthest first: the opaque back, then the
// farther blended band, then the nearer one over it.
TEST_F(RenderQueueDrawTest, ABackToFrontPassBlendsOverTheOpaqueItem) {
  Material* opaque = material(RenderState::kDefaultBlend, RenderState::kDefaultDepth);
  Material* blended = material(kAlphaBlend, kDepthTestNoWrites);
  // Half the view's height at depth z is z · tan(fov / 2); the bands end a quarter from the top and bottom.
  const float slope = std::tan(camera_.fov / 2);
  // At depth 3 half the view's height is 3 · slope, so this top edge projects to 0.5 and leaves
  // the top quarter to the farther band.
  RenderItem* nearBand = rectangle(-40, 0.5f * 3 * slope, 3, kBlue, blended);
  RenderItem* farBand = rectangle(-0.5f * 5 * slope, 40, 5, kGreen, blended);
  RenderItem* back = rectangle(-40, 40, 10, kRed, opaque);

  rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
  rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  queue_->reset();
  RenderPass* pass = queue_->beginPass(camera_, RenderPass::kSortByNodeDepth, "blended");
  ASSERT_NE(pass, nullptr);
  // The bands write no depth, so in insertion order the opaque back would come last and cover both
  // with red.
  for (const RenderItem* item : {nearBand, farBand, back}) RenderQueue::addItem(pass, *item, nullptr);
  RenderQueue::endPass(pass);
  rd().endScene(0);
  Image image = read();
  rd().present();

  const std::uint32_t greenOverRed = over(kGreen, kRed);
  // By the blend formula the middle row is about 63, 64, 128 in red, green and blue. With the
  // bands swapped it would be 63, 128, 64, far outside the tolerance.
  struct Row {
    std::uint32_t y;
    std::uint32_t expected;
  } rows[] = {{1, greenOverRed}, {8, over(kBlue, greenOverRed)}, {14, over(kBlue, kRed)}};
  for (const Row& r : rows)
    for (std::uint32_t x : {1u, 8u, 14u})
      EXPECT_TRUE(nearRgb(image.at(x, r.y), r.expected))
          << x << ", " << r.y << ": " << std::hex << image.at(x, r.y) << " against " << r.expected;
}

}  // namespace
}  // namespace gfx
