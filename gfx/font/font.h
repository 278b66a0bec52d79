#pragma once

#include <cstdint>

#include "gfx/font/font_data.h"
#include "platform/gpu/device.h"

namespace gfx::tex {
class Texture;
}

namespace font3 {

struct GlyphCorner {
  float x, y, u, v;
};

// One laid-out glyph on its way to a font renderer.
struct GlyphRun {
  GlyphCorner corners[4];  // top-left, top-right, bottom-right, bottom-left
  std::uint32_t cornerCount = 0;
  std::uint32_t colour = 0;  // ARGB
  const gfx::tex::Texture* texture = nullptr;
  std::uint32_t code = 0;
  std::uint32_t index = 0;  // the character's position in the string drawn
};

// What draws laid-out glyphs.
class FontRenderer {
 public:
  virtual ~FontRenderer() = default;
  virtual void render(const GlyphRun& run) = 0;
};

// The renderer a null renderer argument stands for: the one that sends
// glyphs to the HUD batch (font_renderers.h).
FontRenderer* defaultFontRenderer();

// A user's instance of a font: the shared data at a size of the user's and a
// screen scale that follows the viewport width. Measures are in pixels.
class Font {
 public:
  Font(const FontData* data, const platform::gpu::Viewport& viewport);

  // Keeps the screen scale for a font that does not scale or a zero width.
  void updateScreenScale(const platform::gpu::Viewport& viewport);
  // Another font's data under the same size (the library's, when a font is unloaded).
  void rebind(const FontData* data, const platform::gpu::Viewport& viewport);

  void setSize(float size);
  float getSize() const { return size_; }
  float getScale() const { return scale_; }
  float getScreenScale() const { return screenScale_; }
  const FontData* getData() const { return data_; }

  float getSpacing() const { return static_cast<float>(spacing_) * scale_; }
  // Extra pixels between characters at size 1, for users that set their own.
  void setSpacing(std::int32_t spacing) { spacing_ = spacing; }
  void addSpacing(float& x) const { x += getSpacing(); }
  float getLineHeight() const { return static_cast<float>(data_->ascent + data_->descent) * scale_; }
  float getAscent() const { return static_cast<float>(data_->ascent) * scale_; }
  float getDescent() const { return static_cast<float>(data_->descent) * scale_; }
  float getMaxWidth() const { return static_cast<float>(data_->maxWidth) * scale_; }
  float getSpaceWidth() const;

  // A tab looks up the space.
  const Glyph* findGlyph(std::uint32_t code) const;
  float getKerning(const Glyph* previous, std::uint32_t code) const;
  void addKerning(const Glyph* previous, std::uint32_t code, float& x) const { x += getKerning(previous, code); }

  // Advances the pen by the glyph's width (the space width when there is no
  // glyph, then drawing nothing and answering false).
  bool drawGlyph(const Glyph* glyph, std::uint32_t index, float& penX, float penY, std::uint32_t colour,
                 FontRenderer* renderer) const;
  // 8-bit text is codes 0 to 255. A negative length runs to the terminator.
  // The last glyph looked up; null for empty text or a last character without one.
  const Glyph* drawString(const char* text, float x, float y, std::uint32_t colour, std::int32_t length,
                          FontRenderer* renderer) const;
  const Glyph* drawString(const char16_t* text, float x, float y, std::uint32_t colour, std::int32_t length,
                          FontRenderer* renderer) const;

 private:
  template <typename C>
  const Glyph* drawText(const C* text, float x, float y, std::uint32_t colour, std::int32_t length,
                        FontRenderer* renderer) const;

  const FontData* data_;
  std::int32_t spacing_;
  float size_ = 1.0f;
  float screenScale_ = 1.0f;
  float scale_ = 1.0f;
};

// Measures text as drawString lays it out; the trailing spacing does not count.
void layoutTextWithKerning(const Font& font, const char* text, float* width, float* ascent, float* descent,
                           std::int32_t length);
void layoutTextWithKerning(const Font& font, const char16_t* text, float* width, float* ascent, float* descent,
                           std::int32_t length);

}  // namespace font3
