/*
 * Builds and tears down the shared objects that drawing relies on, with the root scene node held
 * here and the others in their own singletons. Initialisation stops at the first piece that fails
 * and leaves the earlier ones standing, so the caller must run shutdownRenderCore() after a
 * failure. The ready mark is set last and cleared first.
 */
#include "gfx/system/render_core.h"

#include "core/mem/allocation.h"
#include "core/qo/profile_scope.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/scene/scene_node.h"
#include "gfx/state/render_state.h"

namespace gfx::system {

namespace {

bool gReady = false;
SceneNode* gRoot = nullptr;

bool makeRoot() {
  qo::profile::Scope scope(mem::ownCodeAddress(), 1);
  if (!gRoot) gRoot = new (MEM_NEW_IN(mem::getSystemDefaultPool())) SceneNode;
  return gRoot != nullptr;
}

bool makeRenderState(platform::gpu::Device* device) {
  qo::profile::Scope scope(mem::ownCodeAddress(), 1);
  // An existing cache is kept as it is; the defaults go only into a newly made one.
  if (RenderState::exists()) return true;
  if (!RenderState::create(device)) return false;
  RenderState::get()->setDefaults();
  return true;
}

bool makeDeclarationSetter() {
  qo::profile::Scope scope(mem::ownCodeAddress(), 1);
  return VertexDeclarationSetter::create();
}

bool makeDeclarationCache(platform::gpu::Device& device) {
  qo::profile::Scope scope(mem::ownCodeAddress(), 1);
  return VertexDeclarationCache::create(device);
}

void destroyRoot() {
  if (!gRoot) return;
  // Whoever attached a node detaches or frees it later; it must not reach
  // back into the freed root then.
  while (gRoot->firstChild) gRoot->firstChild->detach();
  // Must name the same pool that makeRoot() allocated from.
  mem::deleteFromPool(gRoot, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  gRoot = nullptr;
}

}  // namespace

bool initRenderCore() {
  if (!makeRoot()) return false;
  platform::gpu::Device* device = RenderDevice::currentDevice();
  // The device is tested first because makeDeclarationCache() takes it by reference.
  if (!device || !makeRenderState(device) || !makeDeclarationSetter() || !makeDeclarationCache(*device))
    return false;
  gReady = true;
  return true;
}

void shutdownRenderCore() {
  gReady = false;
  VertexDeclarationCache::destroy();
  VertexDeclarationSetter::destroy();
  RenderState::destroy();
  destroyRoot();
}

bool isRenderCoreReady() { return gReady; }

bool hasRootSceneNode() { return gRoot != nullptr; }

SceneNode* rootSceneNode() { return gRoot; }

}  // namespace gfx::system
