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
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using gpu::testing::TestVertex;
using system::RenderDevice;

constexpr std::uint32_t kSize = 32;
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// The render device on llvmpipe through SDL's offscreen driver, with the
// fixture's colour programs.
class DynamicObjectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("dynamic object test", kSize, kSize))
        << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_EQ(device().createVertexShader(gpu::testing::kTestVertexProgram, &vs_), gpu::OK);
    ASSERT_EQ(device().createPixelShader(gpu::testing::kTestColorProgram, &ps_), gpu::OK);
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2));
    ASSERT_EQ(layout_.stride, sizeof(TestVertex));
  }

  void TearDown() override {
    if (RenderDevice::exists()) {
      if (gpu::Device* d = RenderDevice::get()->device) {
        d->release(vs_);
        d->release(ps_);
      }
      system::shutdownRenderCore();
      RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  gpu::Device& device() { return *RenderDevice::get()->device; }

  Image drawFrame(DynamicObject& object) {
    RenderDevice& rd = *RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    rd.clear(gpu::CLEAR_TARGET, kBlue, 1.0f, 0);
    device().setVertexShader(vs_);
    device().setPixelShader(ps_);
    object.render(nullptr, camera_);
    rd.endScene(0);
    Image frame = readBackBuffer();
    rd.present();
    return frame;
  }

  Image readBackBuffer() {
    gpu::SurfaceHandle back = RenderDevice::get()->getBackBuffer()->surfaces->surface;
    gpu::SurfaceHandle copy;
    Image image(kSize, kSize);
    gpu::LockedRect locked{};
    gpu::SurfaceDesc desc{};
    if (device().getSurfaceDesc(back, &desc) != gpu::OK ||
        device().createOffscreenPlainSurface(kSize, kSize, desc.format, gpu::POOL_SYSTEMMEM, &copy) != gpu::OK ||
        device().getRenderTargetData(back, copy) != gpu::OK ||
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) != gpu::OK) {
      ADD_FAILURE() << "the back buffer cannot be read";
      device().release(copy);
      return image;
    }
    for (std::uint32_t y = 0; y < kSize; ++y)
      std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, kSize * 4);
    device().unlockRect(copy);
    device().release(copy);
    return image;
  }

  gpu::ShaderHandle vs_, ps_;
  geo::VertexLayout layout_;
  Camera camera_;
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
  EXPECT_EQ(before.at(2, 2), kRed);
  EXPECT_EQ(before.at(14, 29), kRed);
  EXPECT_EQ(before.at(17, 2), kBlue);

  device().provokeContextLoss();
  EXPECT_EQ(RenderDevice::get()->present(), gpu::ERR_DEVICELOST);
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost()) << "the new context came and the object was restored";
  ASSERT_TRUE(strip.hasBuffers());
  Image after = drawFrame(strip);
  EXPECT_EQ(after.pixels, before.pixels);
}

}  // namespace
}  // namespace gfx
