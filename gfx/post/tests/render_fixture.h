/*
 * Starts the whole renderer before each test and takes it down in reverse order afterwards, so
 * that no state passes between tests. A test uploads texels with texture, draws into a target and
 * gets the pixels back with read. The fixture owns the targets and textures it hands out; the
 * pointers hold until TearDown. TearDown also runs when SetUp stopped halfway, so it cannot count
 * on a device.
 */
#pragma once

// The renderer as the game starts it (device, render core, built-in
// programs, polygon renderer) on SDL's offscreen driver, with off-screen
// targets and textures the tests fill and read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx::testing {

namespace gpu = platform::gpu;
using gpu::testing::Image;

class RenderFixture : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWindowSize = 64;

  void SetUp() override {
    // Has to come before the window is made, since SDL picks its video driver when video starts;
    // the 1 overrides a value already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("render test", kWindowSize, kWindowSize))
        << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, kWindowSize, kWindowSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_TRUE(MaterialSystem::create());
    ASSERT_TRUE(ShaderManager::create());
    if (registerBuiltins) ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(PolyRenderer::create());
  }

  void TearDown() override {
    // Targets and texture handles go first, while the device that made them still exists.
    for (rhw::RenderTarget* t : targets_) {
      t->destroy();
      delete t;
    }
    // rd() dereferences the singleton, so its existence is checked before the device is.
    if (system::RenderDevice::exists() && rd().device)
      for (auto& t : textures_) rd().device->release(t->deviceTexture);
    textures_.clear();
    PolyRenderer::destroy();
    ShaderManager::destroy();
    MaterialSystem::destroy();
    system::shutdownRenderCore();
    system::RenderDevice::destroy();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  system::RenderDevice& rd() { return *system::RenderDevice::get(); }
  gpu::Device& device() { return *rd().device; }

  // An A8R8G8B8 target that can be sampled.
  rhw::RenderTarget* target(std::uint32_t width, std::uint32_t height) {
    rhw::RenderTarget* t = rhw::createRenderTarget(width, height, 0, 0, rhw::kTargetTexture);
    // Not an ASSERT, which can only be used in functions returning void; on failure the test gets
    // null.
    EXPECT_NE(t, nullptr);
    if (t) targets_.push_back(t);
    return t;
  }

  void fill(rhw::RenderTarget* t, std::uint32_t argb) {
    rd().beginScene(t, nullptr);
    rd().clear(gpu::CLEAR_TARGET, argb, 1.0f, 0);
    rd().endScene(0);
  }

  const tex::Texture* texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb) {
    auto t = std::make_unique<tex::win32::Texture>(width, height, "coded", gpu::FMT_A8R8G8B8, false, 1);
    EXPECT_EQ(device().createTexture(width, height, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t->deviceTexture),
              gpu::OK);
    // Rows are tightly packed at four bytes a texel, so argb must hold width times height values.
    EXPECT_EQ(device().loadLevel(t->deviceTexture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, argb.data(), width * 4),
              gpu::OK);
    // The list may grow, but each texture stays where it is on the heap, so pointers returned
    // earlier remain valid.
    textures_.push_back(std::move(t));
    return textures_.back().get();
  }

  Image read(rhw::RenderTarget* t) {
    Image image(t->width, t->height);
    gpu::SurfaceHandle copy;
    // The pixels go through a surface in system memory, which can be locked for reading.
    EXPECT_EQ(device().createOffscreenPlainSurface(t->width, t->height, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM, &copy),
              gpu::OK);
    gpu::LockedRect locked{};
    if (device().getRenderTargetData(t->surfaces->surface, copy) == gpu::OK &&
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      // Copies row by row because the pitch may exceed the width times four bytes.
      for (std::uint32_t y = 0; y < t->height; ++y)
        std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, t->width * 4);
      device().unlockRect(copy);
    } else {
      ADD_FAILURE() << "the target cannot be read";
    }
    // Reached on success and failure alike, so the copy never outlives the call.
    device().release(copy);
    return image;
  }

  bool registerBuiltins = true;

 private:
  std::vector<rhw::RenderTarget*> targets_;
  std::vector<std::unique_ptr<tex::win32::Texture>> textures_;
};

}  // namespace gfx::testing
