#pragma once

#include <cstdint>

namespace ornd {

// In fractions of the render target, y downwards; the colour is ARGB.
// A line lies over everything; nothing is drawn without the line renderer.
void drawScreenLine(float x0, float y0, float x1, float y1, std::uint32_t color);
// Solid: two triangles through the HUD batch, flushed at once. Otherwise the
// four edges as screen lines.
void drawScreenRect(float x0, float y0, float x1, float y1, std::uint32_t color, bool solid);

}  // namespace ornd

namespace ornd {

// Runs draw inside the current scene, or, outside one, in a scene of its own
// over the finished frame in the back buffer; the HUD batch is flushed after
// it. Nothing without a render device.
void drawOverFrame(void (*draw)(void* user), void* user);

}  // namespace ornd
