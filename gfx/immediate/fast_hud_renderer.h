#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "gfx/immediate/poly_renderer.h"
#include "platform/gpu/device.h"

namespace gfx {

class Material;
namespace tex {
class Texture;
}

// A 2D affine transform: x' = m0·x + m3·y + m6, y' = m1·x + m4·y + m7. The
// leading points are the images of (0, 0) and (1, 1) in the combined
// transform; pushed entries leave them unused.
struct HudTransform {
  float p0x, p0y, p1x, p1y;
  float m[9];
};

struct alignas(16) HudColorTransform {
  float mul[4];  // r, g, b, a
  float add[4];
};

// What callers hand in: pixels in drawTriangles, viewport fractions in drawTrianglesNormalized.
struct HudInputVertex {
  float x, y, u, v;
};
static_assert(sizeof(HudInputVertex) == 16);

// The screen-space triangles of the GUI, the HUD text and the overlays,
// collected in one batch and drawn through the polygon renderer whenever the
// texture or the colour transform changes, the batch fills, a transform
// operation runs or a caller flushes. Used by whichever thread holds the
// render lock; it keeps no lock of its own.
class FastHUDRenderer : public cstl::Singleton<FastHUDRenderer> {
 public:
  static constexpr std::uint32_t kBatchVertices = 1024;
  static constexpr std::uint32_t kRunVertices = 129;
  static constexpr std::uint32_t kStackDepth = 64;

  FastHUDRenderer() = default;
  ~FastHUDRenderer() { shutdown(); }
  FastHUDRenderer(const FastHUDRenderer&) = delete;
  FastHUDRenderer& operator=(const FastHUDRenderer&) = delete;

  // False when the material or the batch cannot be made.
  bool init();
  void shutdown();

  // kind: kPolyList or kPolyFan; other kinds only grow the bounds. A fan of
  // any length goes in pieces that restart at its first vertex.
  void drawTriangles(const HudInputVertex* vertices, std::uint32_t count, std::uint32_t color,
                     const tex::Texture* texture, float depth, std::uint32_t kind);
  void drawTrianglesNormalized(const HudInputVertex* vertices, std::uint32_t count, std::uint32_t color,
                               const tex::Texture* texture, float depth, std::uint32_t kind);
  platform::gpu::Result flush();

  void setTransform(const HudTransform& record);
  void pushTransform(const HudTransform& record);
  void popTransform();
  const HudTransform& getTransform() const { return current_; }

  // Composed with the top entry. Neither flushes; the base entry stays.
  void pushColor(const float mul[4], const float add[4]);
  void popColor();

  void resetBounds();
  // minX, minY, maxX, maxY in pixels; empty while minX > maxX.
  const float* getBounds() const { return bounds_; }

  Material* getMaterial() const { return material_; }
  std::uint32_t pendingVertices() const { return vertexCount_; }
  std::uint32_t transformDepth() const { return transformCount_; }
  std::uint32_t colorDepth() const { return colorCount_; }
  // Identity before init.
  const HudColorTransform& topColor() const;

 private:
  void addInput(const HudInputVertex* vertices, std::uint32_t count, std::uint32_t color, const tex::Texture* texture,
                float depth, std::uint32_t kind, bool normalized);
  void addRun(const PolyVertex* run, std::uint32_t n, const tex::Texture* texture, std::uint32_t kind);
  platform::gpu::Result drawBatch();
  bool batchColorsDiffer() const;
  void combineTransforms();

  Material* material_ = nullptr;
  std::int32_t transformParam_ = -1, textureParam_ = -1, mulColorParam_ = -1, addColorParam_ = -1;
  PolyVertex* vertices_ = nullptr;
  std::uint32_t vertexCount_ = 0;
  const tex::Texture* batchTexture_ = nullptr;
  HudColorTransform batch_{{1, 1, 1, 1}, {0, 0, 0, 0}};
  std::uint32_t colorCount_ = 0;
  HudColorTransform colors_[kStackDepth];
  std::uint32_t transformCount_ = 0;
  HudTransform transforms_[kStackDepth];
  HudTransform current_{};
  float bounds_[4] = {1, 0, 0, 0};
};

}  // namespace gfx
