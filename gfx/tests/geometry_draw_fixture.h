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
#include "gfx/tests/render_device_fixture.h"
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
    ASSERT_NO_FATAL_FAILURE(startRenderDevice("geometry test", kSize, kSize));
    ASSERT_EQ(device().createVertexShader(platform::gpu::testing::kTestVertexProgram, &vs), platform::gpu::OK);
    ASSERT_EQ(device().createPixelShader(platform::gpu::testing::kTestColorProgram, &ps), platform::gpu::OK);
  }

  void destroy() {
    if (system::RenderDevice::exists()) {
      if (platform::gpu::Device* d = system::RenderDevice::get()->device) {
        d->release(vs);
        d->release(ps);
      }
    }
    stopRenderDevice();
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

  platform::gpu::testing::Image readBackBuffer() { return gfx::testing::readBackBuffer(kSize, kSize); }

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
