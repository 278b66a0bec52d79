#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx::testing {

// The renderer as the game starts it, on llvmpipe through SDL's offscreen
// driver, with a camera at the origin looking along +z; the target is square
// unless a test sets width and height before SetUp.
class EffectsDrawTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kSize = 64;
  static constexpr std::uint32_t kClear = 0xFF000000;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startRenderDevice("effects test", width, height));
    ASSERT_NO_FATAL_FAILURE(startShaders());
    ASSERT_NO_FATAL_FAILURE(startImmediateRenderers(false));
    camera.setAspect(static_cast<float>(width) / static_cast<float>(height));
    camera.updateProjection();
  }

  void TearDown() override {
    stopImmediateRenderers();
    stopShaders();
    stopRenderDevice();
  }

  system::RenderDevice& rd() { return *system::RenderDevice::get(); }
  platform::gpu::Device& device() { return *rd().device; }

  void begin(rhw::RenderTarget* color = nullptr, rhw::RenderTarget* depth = nullptr) {
    rd().beginScene(color ? color : rd().getBackBuffer(), depth ? depth : rd().getDepthBuffer());
    rd().clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
  }
  void end() { rd().endScene(0); }

  platform::gpu::testing::Image read() { return readBackBuffer(width, height); }

  std::uint32_t width = kSize;
  std::uint32_t height = kSize;
  Camera camera;
};

}  // namespace gfx::testing
