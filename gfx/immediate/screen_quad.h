#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx {

class Material;

// A quad over a rectangle of the viewport given in fractions (0..1, y
// downwards), with the matching texture rectangle and one ARGB colour, drawn
// through the polygon renderer. GL samples at pixel centres, so (0, 0)-(1, 1)
// covers the viewport exactly and texel centres fall on pixel centres.
platform::gpu::Result drawScreenQuad(const Material* material, std::uint32_t color, float left, float top,
                                     float right, float bottom, float textureLeft, float textureTop,
                                     float textureRight, float textureBottom);

}  // namespace gfx
