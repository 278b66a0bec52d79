#include "render_setup.h"

#include <memory>

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "scene/hdl_import.h"
#include "platform/gpu/recording_device.h"

namespace fuzzrender {

namespace {

bool makeRenderer() {
  using gfx::system::RenderDevice;
  if (!cstl::Singleton<RenderDevice>::create(std::make_unique<platform::gpu::RecordingSystem>())) return false;
  if (!RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}) || !gfx::system::initRenderCore()) return false;
  if (!gfx::MaterialSystem::create() || !gfx::ShaderManager::create()) return false;
  gfx::ShaderManager::get()->registerBuiltinShaders();
  return gfx::tex::DefaultTextures::create() && gfx::PolyRenderer::create() && gfx::FastHUDRenderer::create() &&
         gfx::FastHUDRenderer::get()->init();
}

}  // namespace

bool start() {
  // Never destroyed: the shutdown at exit still logs through it.
  static Quiet* quiet = new Quiet;
  static const bool ready =
      (vel::registerLogTracer(quiet), sbf2::HDL_IMPORT_CLASS::createInstance()) && makeRenderer();
  return ready;
}

gfx::Camera& camera() {
  static gfx::Camera view = [] {
    gfx::Camera c;
    c.setAspect(64.0f / 48.0f);
    c.updateProjection();
    return c;
  }();
  return view;
}

void beginFrame() {
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
}

// The HUD's batch is drawn before the frame ends, as the game's frame does.
// The recording device forgets the frame's calls, which would pile up.
void endFrame() {
  gfx::FastHUDRenderer::get()->flush();
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  rd.endScene(0);
  static_cast<platform::gpu::RecordingDevice*>(rd.device)->clearCalls();
}

}  // namespace fuzzrender
