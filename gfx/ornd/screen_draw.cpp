/*
 * Turns screen fractions into draws for the line renderer or the HUD batch, and wraps a caller's
 * drawing in a scene when none is open. An outline goes through drawScreenLine four times, so it
 * shares that function's need for a line renderer.
 */
#include "gfx/ornd/screen_draw.h"

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "math/types/matrix44.h"

namespace ornd {

void drawScreenLine(float x0, float y0, float x1, float y1, std::uint32_t color) {
  if (!gfx::LineRenderer::exists()) return;
  static const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Fractions become clip coordinates with y flipped: (0.25, 0.25) gives (-0.5, 0.5), and the
  // centre (0.5, 0.5) gives (0, 0).
  const gfx::LineVertex line[2] = {{2 * x0 - 1, 1 - 2 * y0, 0.5f, color}, {2 * x1 - 1, 1 - 2 * y1, 0.5f, color}};
  gfx::LineRenderer::get()->draw(line, 2, gfx::kLineList, kIdentity, true);
}

void drawScreenRect(float x0, float y0, float x1, float y1, std::uint32_t color, bool solid) {
  if (!solid) {
    drawScreenLine(x0, y0, x0, y1, color);
    drawScreenLine(x0, y0, x1, y0, color);
    drawScreenLine(x0, y1, x1, y1, color);
    drawScreenLine(x1, y0, x1, y1, color);
    return;
  }
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!hud) return;
  const gfx::HudInputVertex quad[6] = {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0},
                                       {x0, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}};
  hud->drawTrianglesNormalized(quad, 6, color, nullptr, 0.0f, gfx::kPolyList);
  hud->flush();
}

}  // namespace ornd

namespace ornd {

void drawOverFrame(void (*draw)(void* user), void* user) {
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::get();
  if (!rd || !rd->device) return;
  // With no target bound there is no scene to join; only a scene begun here is ended here.
  bool ownScene = rd->getBoundTarget(0) == nullptr;
  if (ownScene) rd->beginScene(rd->getBackBuffer(), nullptr);
  draw(user);
  if (gfx::FastHUDRenderer::exists()) gfx::FastHUDRenderer::get()->flush();
  if (ownScene) rd->endScene(0);
}

}  // namespace ornd
