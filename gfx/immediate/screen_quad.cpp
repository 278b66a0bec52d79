/*
 * Builds a four-vertex fan in clip space and hands it to the polygon renderer, doing nothing
 * without one.
 */
#include "gfx/immediate/screen_quad.h"

#include "gfx/immediate/poly_renderer.h"

namespace gfx {

platform::gpu::Result drawScreenQuad(const Material* material, std::uint32_t color, float left, float top,
                                     float right, float bottom, float textureLeft, float textureTop,
                                     float textureRight, float textureBottom) {
  if (!PolyRenderer::exists()) return platform::gpu::OK;
  // Fractions to clip space, with y flipped: (0.25, 0.25) becomes (−0.5, 0.5).
  auto corner = [&](float x, float y, float u, float v) { return PolyVertex{2 * x - 1, 1 - 2 * y, 0, color, u, v}; };
  // The corners run round the edge, so the fan's two triangles share the left-top to right-bottom
  // diagonal.
  const PolyVertex fan[4] = {corner(left, top, textureLeft, textureTop), corner(right, top, textureRight, textureTop),
                             corner(right, bottom, textureRight, textureBottom),
                             corner(left, bottom, textureLeft, textureBottom)};
  return PolyRenderer::get()->drawWithMaterial(fan, 4, kPolyFan, material);
}

}  // namespace gfx
