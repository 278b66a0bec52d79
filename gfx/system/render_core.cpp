#include "gfx/system/render_core.h"

#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/state/render_state.h"

namespace gfx::system {

namespace {

bool gReady = false;

}  // namespace

bool initRenderCore() {
  platform::gpu::Device* device = RenderDevice::currentDevice();
  if (!device) return false;
  if (!RenderState::exists() && RenderState::create(device)) RenderState::get()->setDefaults();
  bool made = RenderState::exists() && VertexDeclarationCache::create(*device);
  gReady = made;
  return made;
}

void shutdownRenderCore() {
  gReady = false;
  VertexDeclarationCache::destroy();
  RenderState::destroy();
}

bool renderCoreReady() { return gReady; }

}  // namespace gfx::system
