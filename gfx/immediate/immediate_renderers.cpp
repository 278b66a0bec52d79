/*
 * Packs the creation and teardown of the immediate renderers into two subsystem entries, each with
 * a start function, a stop function and a failure message.
 */
#include "gfx/immediate/immediate_renderers.h"

#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"

namespace gfx {

namespace {

// The line renderer is not attempted when the polygon renderer fails.
bool startImmediateRenderers() { return PolyRenderer::create() && LineRenderer::create(); }

// Tears down in the reverse of the creation order.
void stopImmediateRenderers() {
  LineRenderer::destroy();
  PolyRenderer::destroy();
}

// A failed step is not stopped again, so it leaves nothing behind.
bool startHudRenderer() {
  // create only makes the object; init acquires its material and batch.
  if (FastHUDRenderer::create() && FastHUDRenderer::get()->init()) return true;
  FastHUDRenderer::destroy();
  return false;
}

void stopHudRenderer() { FastHUDRenderer::destroy(); }

}  // namespace

gprj::SubsystemEntry immediateRenderersEntry() {
  return {&startImmediateRenderers, &stopImmediateRenderers, nullptr, nullptr, "poly renderer init failed"};
}

gprj::SubsystemEntry hudRendererEntry() {
  return {&startHudRenderer, &stopHudRenderer, nullptr, nullptr, "Failed in FastHUDRenderer::init()"};
}

}  // namespace gfx
