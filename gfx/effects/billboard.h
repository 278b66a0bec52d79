#pragma once

#include <cstdint>

#include "math/types/vector4.h"

namespace gfx {

class Material;
struct Camera;

// One camera-facing rectangle drawn through the polygon renderer with a
// material of its own on the "PolyRenderer" shader: no culling, no depth
// comparison (writes as the shader's default), white texture.
class alignas(16) Billboard {
 public:
  Billboard();
  virtual ~Billboard();
  Billboard(const Billboard&) = delete;
  Billboard& operator=(const Billboard&) = delete;

  void init(const math::Vector4& centre, float newWidth, float newHeight);
  void setColor(std::uint32_t argb) { color = argb; }
  void draw(const Camera& camera) { drawWithUV(camera, 0.0f, 0.0f, 1.0f, 1.0f); }
  void drawWithUV(const Camera& camera, float uMin, float vMin, float uMax, float vMax);

  // Null when the polygon renderer has no shader.
  Material* material = nullptr;
  std::int32_t transformParam = -1;
  std::uint32_t color = 0xFFFFFFFF;
  math::Vector4 position = {0, 0, 0, 0};
  float width = 1.0f;
  float height = 1.0f;
};

}  // namespace gfx
