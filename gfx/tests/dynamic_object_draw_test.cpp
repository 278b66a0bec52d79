/*
 * Draws a dynamic object on a real device, provokes a loss of the graphics context and checks that
 * the same picture comes out afterwards. The vertices are written once, before the loss, so the
 * second picture can match only if the object saved them and restored them into new buffers. The
 * fixture combines the shared draw device with a vertex layout, which has to describe the
 * fixture's vertex exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/geometry_draw_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using gpu::testing::TestVertex;
using system::RenderDevice;

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// The draw device with a layout of the fixture's vertex.
class DynamicObjectDrawTest : public ::testing::Test, public testing::DrawDevice {
 protected:
  void SetUp() override {
    // A failed ASSERT inside create() returns from create() alone; this wrapper stops SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2));
    // Guards against a vertex struct and layout that drift apart, which would make the device read
    // the vertices at wrong offsets.
    ASSERT_EQ(layout_.stride, sizeof(TestVertex));
  }

  void TearDown() override { destroy(); }

  // Unlike DrawDevice::drawFrame, no frame start: the state cache stays as the context loss left it.
  Image drawFrame(DynamicObject& object) {
    RenderDevice& rd = *RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    // Clears to blue, so a pixel that the object does not cover can be told from its red.
    rd.clear(gpu::CLEAR_TARGET, kBlue, 1.0f, 0);
    device().setVertexShader(vs);
    device().setPixelShader(ps);
    object.render(nullptr, camera);
    rd.endScene(0);
    // The picture is read before present(), after which the back buffer need not keep its
    // contents.
    Image frame = readBackBuffer();
    rd.present();
    return frame;
  }

  geo::VertexLayout layout_;
};

TEST_F(DynamicObjectDrawTest, ItsTrianglesSurviveAProvokedContextLoss) {
  DynamicObject strip(4 * sizeof(TestVertex), DynamicObject::kTriangleStrip, DynamicObject::kDoubleBuffered);
  strip.setVertexLayout(layout_);
  auto* v = static_cast<TestVertex*>(strip.lock(true));
  ASSERT_NE(v, nullptr);
  // The left half of the target, as a strip.
  const TestVertex quad[4] = {{-1, 1, 0.5f, kRed, 0, 0},
                              {0, 1, 0.5f, kRed, 0, 0},
                              {-1, -1, 0.5f, kRed, 0, 0},
                              {0, -1, 0.5f, kRed, 0, 0}};
  std::memcpy(v, quad, sizeof quad);
  strip.unlock(4);

  Image before = drawFrame(strip);
  // The two red points lie in different triangles of the strip, upper left and lower right, so
  // both must be drawn. Column 17 is just past the middle and must stay blue.
  EXPECT_EQ(before.at(2, 2), kRed);
  EXPECT_EQ(before.at(14, 29), kRed);
  EXPECT_EQ(before.at(17, 2), kBlue);

  device().provokeContextLoss();
  // The loss comes to light in present(), which reports it but has already run the lost and reset
  // steps when it returns. That is why the flag is clear on the next line.
  EXPECT_EQ(RenderDevice::get()->present(), gpu::ERR_DEVICELOST);
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost()) << "the new context came and the object was restored";
  ASSERT_TRUE(strip.hasBuffers());
  Image after = drawFrame(strip);
  EXPECT_EQ(after.pixels, before.pixels);
}

}  // namespace
}  // namespace gfx
