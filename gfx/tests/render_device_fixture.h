#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx::testing {

// A hidden window of the given size through SDL's offscreen driver, the render device on it (llvmpipe) and the
// render core. Fails the test when any cannot be made; call through ASSERT_NO_FATAL_FAILURE.
inline void startRenderDevice(const char* title, std::uint32_t width, std::uint32_t height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(platform::window::createMainWindow(title, width, height)) << platform::window::errorText();
  ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(platform::gpu::createGlSystem()));
  ASSERT_TRUE(system::RenderDevice::get()->create({1, width, height, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
  ASSERT_TRUE(system::initRenderCore());
}

// Undoes startRenderDevice, also after it failed part way.
inline void stopRenderDevice() {
  if (system::RenderDevice::exists()) {
    system::shutdownRenderCore();
    system::RenderDevice::destroy();
  }
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
}

// The material system and the shader manager holding the built-in shaders.
inline void startShaders() {
  ASSERT_TRUE(MaterialSystem::create());
  ASSERT_TRUE(ShaderManager::create());
  ShaderManager::get()->registerBuiltinShaders();
}

inline void stopShaders() {
  ShaderManager::destroy();
  MaterialSystem::destroy();
}

// The immediate renderers as the game starts them, the line renderer only when asked for.
inline void startImmediateRenderers(bool withLines) {
  ASSERT_TRUE(tex::DefaultTextures::create());
  ASSERT_TRUE(PolyRenderer::create());
  if (withLines) {
    ASSERT_TRUE(LineRenderer::create());
  }
  ASSERT_TRUE(FastHUDRenderer::create());
  ASSERT_TRUE(FastHUDRenderer::get()->init());
}

inline void stopImmediateRenderers() {
  FastHUDRenderer::destroy();
  LineRenderer::destroy();
  PolyRenderer::destroy();
  tex::DefaultTextures::destroy();
}

// The render device's back buffer copied to system memory. The image keeps the given size when a step fails, so
// the test's pixel checks fail instead of reading out of bounds.
inline platform::gpu::testing::Image readBackBuffer(std::uint32_t width, std::uint32_t height) {
  namespace gpu = platform::gpu;
  gpu::Device& device = *system::RenderDevice::get()->device;
  gpu::SurfaceHandle back = system::RenderDevice::get()->getBackBuffer()->surfaces->surface;
  gpu::SurfaceHandle copy;
  gpu::testing::Image image(width, height);
  gpu::LockedRect locked{};
  gpu::SurfaceDesc desc{};
  if (device.getSurfaceDesc(back, &desc) != gpu::OK ||
      device.createOffscreenPlainSurface(width, height, desc.format, gpu::POOL_SYSTEMMEM, &copy) != gpu::OK ||
      device.getRenderTargetData(back, copy) != gpu::OK ||
      device.lockRect(copy, &locked, gpu::LOCK_READONLY) != gpu::OK) {
    ADD_FAILURE() << "the back buffer cannot be read";
    device.release(copy);
    return image;
  }
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, width * 4);
  device.unlockRect(copy);
  device.release(copy);
  return image;
}

}  // namespace gfx::testing
