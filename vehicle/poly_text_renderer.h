#pragma once

#include <cstdint>

#include "gfx/font/font.h"
#include "gfx/scene/camera.h"
#include "math/frustum/frustum.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace game {

// A glyph sink that puts text into the 3D view through the polygon
// renderer: at a world point projected to the screen, either flat on the
// screen or standing upright and turned to the camera. Made on the stack
// for one drawing call; it owns nothing.
class PolyTextRenderer : public font3::FontRenderer {
 public:
  // The text's blend word: source alpha over what is drawn.
  static constexpr std::uint32_t kAlphaBlend = 0x00C40621;

  explicit PolyTextRenderer(const gfx::Camera& camera);

  // Nothing without a font or text, or for a point outside the view. The
  // text is centred on the point by its measured width at the scale, its
  // baseline through it; the font's scale is restored afterwards.
  void drawText(font3::Font* font, const math::Vector4& position, const char* text, float scale,
                std::uint32_t colour, bool screenAligned);

  // One glyph quad to the polygon renderer.
  void render(const font3::GlyphRun& run) override;

  const math::Matrix44& textTransform() const { return transform_; }

 private:
  math::Matrix44 transform_;
  math::Vector4 reference_ = {0, 0, 0, 0};
  gfx::Camera camera_;
  math::Frustum frustum_;
  // Where the glyphs' pixels go: clip space directly (screen-aligned), or
  // offsets from the anchor's pixel through the text transform.
  bool screenAligned_ = true;
  float width_ = 1, height_ = 1;
  float depth_ = 0;
};

}  // namespace game
