#include "gfx/geo/blend_shape.h"

#include <cmath>

DATACOMPILE_REGISTER(gfx::BlendShapeData);
DATACOMPILE_REGISTER(gfx::BlendShapeVector);

namespace gfx::geo {

namespace {

using Channel = BlendShapeVector* BlendShapeData::*;

void blend(Channel channel, const BlendShapeData& base, const BlendShapeData* targets, const float* weights,
           std::uint32_t targetCount, std::uint32_t v, bool normalise, float* out) {
  const BlendShapeVector& b = (base.*channel)[v];
  float x = b.x, y = b.y, z = b.z;
  for (std::uint32_t k = 0; k < targetCount; ++k) {
    const BlendShapeVector& t = (targets[k].*channel)[v];
    x += weights[k] * t.x;
    y += weights[k] * t.y;
    z += weights[k] * t.z;
  }
  if (normalise) {
    float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) x /= length, y /= length, z /= length;
  }
  out[0] = x, out[1] = y, out[2] = z;
}

}  // namespace

void morphVertices(std::uint32_t kind, const BlendShapeData& base, const BlendShapeData* targets,
                   const float* weights, std::uint32_t targetCount, std::uint32_t vertexCount, float* out) {
  const std::uint32_t floats = kMorphStrides[kind] / 4;
  for (std::uint32_t v = 0; v < vertexCount; ++v, out += floats) {
    blend(&BlendShapeData::positions, base, targets, weights, targetCount, v, false, out);
    if (kind == kMorphPositions) continue;
    blend(&BlendShapeData::normals, base, targets, weights, targetCount, v, true, out + 3);
    if (kind == kMorphPositionsNormals) continue;
    blend(&BlendShapeData::tangents, base, targets, weights, targetCount, v, true, out + 6);
    blend(&BlendShapeData::binormals, base, targets, weights, targetCount, v, true, out + 9);
  }
}

}  // namespace gfx::geo
