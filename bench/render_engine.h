/*
 * Brings up a window, a render device and the gfx singletons for one benchmark, and takes them
 * down when the object dies. start() stops at the first step that fails and returns false; the
 * destructor then does the cleanup, guided by made_, which both share.
 */
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/geometry_fixture.h"
#include "gfx/tex/default_textures.h"
#include "platform/window/window.h"
#include "scene/hdl_import.h"

namespace bench {

// The renderer as the game starts it on SDL's offscreen driver (llvmpipe),
// around one benchmark.
class Engine {
 public:
  bool start(std::uint32_t width, std::uint32_t height) {
    // Must come before the window is made, since SDL picks its video driver when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!tables_.create() || !platform::window::createMainWindow("bench", width, height)) return false;
    // Set before the device steps, so that the destructor also cleans up after a start that fails
    // from here on.
    made_ = true;
    if (!cstl::Singleton<gfx::system::RenderDevice>::create(platform::gpu::createGlSystem())) return false;
    if (!gfx::system::RenderDevice::get()->create({1, width, height, 0.0f, 32, 0, 1, platform::window::mainWindow()}))
      return false;
    if (!gfx::system::initRenderCore() || !gfx::MaterialSystem::create() || !gfx::ShaderManager::create())
      return false;
    gfx::ShaderManager::get()->registerBuiltinShaders();
    return gfx::tex::DefaultTextures::create() && gfx::PolyRenderer::create() && gfx::FastHUDRenderer::create() &&
           gfx::FastHUDRenderer::get()->init() && sbf2::HDL_IMPORT_CLASS::createInstance();
  }
  ~Engine() {
    if (!made_) return;
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::FastHUDRenderer::destroy();
    gfx::PolyRenderer::destroy();
    gfx::tex::DefaultTextures::destroy();
    gfx::ShaderManager::destroy();
    gfx::MaterialSystem::destroy();
    // A start that failed before the device singleton was made has nothing to shut down here.
    if (gfx::system::RenderDevice::exists()) {
      gfx::system::shutdownRenderCore();
      gfx::system::RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

 private:
  gfx::testing::DataTables tables_;
  bool made_ = false;
};

}  // namespace bench
