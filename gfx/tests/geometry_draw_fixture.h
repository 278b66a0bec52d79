#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/device/frame.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/geometry_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx::testing {

// The render device and render core on llvmpipe through SDL's offscreen
// driver, with the GPU fixture's colour programs bound for every frame.
class DrawDevice {
 public:
  static constexpr std::uint32_t kSize = 32;
  static constexpr std::uint32_t kClear = 0xFF0000FF;

  // Fails the test when the device cannot be made.
  void create() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("geometry test", kSize, kSize)) << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(platform::gpu::createGlSystem()));
    ASSERT_TRUE(system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_EQ(device().createVertexShader(platform::gpu::testing::kTestVertexProgram, &vs), platform::gpu::OK);
    ASSERT_EQ(device().createPixelShader(platform::gpu::testing::kTestColorProgram, &ps), platform::gpu::OK);
  }

  void destroy() {
    if (system::RenderDevice::exists()) {
      if (platform::gpu::Device* d = system::RenderDevice::get()->device) {
        d->release(vs);
        d->release(ps);
      }
      system::shutdownRenderCore();
      system::RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  platform::gpu::Device& device() { return *system::RenderDevice::get()->device; }

  // One frame as the application draws it (the state cache back to its
  // defaults first): clear, the programs, what draw() draws; the back buffer
  // as it was before the present.
  template <typename Draw>
  platform::gpu::testing::Image drawFrame(Draw draw) {
    beginFrame();
    system::RenderDevice& rd = *system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    rd.clear(platform::gpu::CLEAR_TARGET, kClear, 1.0f, 0);
    device().setVertexShader(vs);
    device().setPixelShader(ps);
    draw();
    rd.endScene(0);
    platform::gpu::testing::Image frame = readBackBuffer();
    rd.present();
    return frame;
  }

  // Loses the context at the next present and lets the device come back.
  void loseContext() {
    device().provokeContextLoss();
    EXPECT_EQ(system::RenderDevice::get()->present(), platform::gpu::ERR_DEVICELOST);
  }

  platform::gpu::testing::Image readBackBuffer() {
    namespace gpu = platform::gpu;
    gpu::SurfaceHandle back = system::RenderDevice::get()->getBackBuffer()->surfaces->surface;
    gpu::SurfaceHandle copy;
    gpu::testing::Image image(kSize, kSize);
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

  platform::gpu::ShaderHandle vs, ps;
  Camera camera;
};

// The draw device and the name table of the geometry's raw blocks around each test.
class GeometryDrawTest : public ::testing::Test, public DrawDevice {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables.create());
    create();
  }
  void TearDown() override { destroy(); }

  platform::gpu::testing::Image drawEntity(RenderEntity& entity) {
    return drawFrame([&] { entity.render(nullptr, camera); });
  }

  DataTables tables;
};

}  // namespace gfx::testing
