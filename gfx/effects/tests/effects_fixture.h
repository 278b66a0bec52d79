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
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("effects test", width, height)) << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(platform::gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, width, height, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_TRUE(MaterialSystem::create());
    ASSERT_TRUE(ShaderManager::create());
    ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(tex::DefaultTextures::create());
    ASSERT_TRUE(PolyRenderer::create());
    ASSERT_TRUE(FastHUDRenderer::create());
    ASSERT_TRUE(FastHUDRenderer::get()->init());
    camera.setAspect(static_cast<float>(width) / static_cast<float>(height));
    camera.updateProjection();
  }

  void TearDown() override {
    FastHUDRenderer::destroy();
    PolyRenderer::destroy();
    tex::DefaultTextures::destroy();
    ShaderManager::destroy();
    MaterialSystem::destroy();
    system::shutdownRenderCore();
    system::RenderDevice::destroy();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  system::RenderDevice& rd() { return *system::RenderDevice::get(); }
  platform::gpu::Device& device() { return *rd().device; }

  void begin(rhw::RenderTarget* color = nullptr, rhw::RenderTarget* depth = nullptr) {
    rd().beginScene(color ? color : rd().getBackBuffer(), depth ? depth : rd().getDepthBuffer());
    rd().clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
  }
  void end() { rd().endScene(0); }

  platform::gpu::testing::Image read() {
    namespace gpu = platform::gpu;
    gpu::SurfaceHandle surface = rd().getBackBuffer()->surfaces->surface, copy;
    gpu::testing::Image image(width, height);
    EXPECT_EQ(device().createOffscreenPlainSurface(width, height, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM, &copy),
              gpu::OK);
    gpu::LockedRect locked{};
    if (device().getRenderTargetData(surface, copy) == gpu::OK &&
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, width * 4);
      device().unlockRect(copy);
    } else {
      ADD_FAILURE() << "the back buffer cannot be read";
    }
    device().release(copy);
    return image;
  }

  std::uint32_t width = kSize;
  std::uint32_t height = kSize;
  Camera camera;
};

}  // namespace gfx::testing
