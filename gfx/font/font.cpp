/*
 * Turns strings into textured quads for a renderer, and measures strings without drawing them.
 * Both walks take the same steps for a character: kerning against the previous glyph, glyph
 * lookup, advance by the glyph's or the space's width, then spacing. They are separate loops, so a
 * change to the advance in one must be made in the other. Metrics stay in texels and are
 * multiplied by one factor, screen scale times size, which has to be recomputed when either part
 * changes.
 */
#include "gfx/font/font.h"

#include <algorithm>

#include "gfx/tex/texture.h"

namespace font3 {

namespace {

// Going through unsigned char keeps bytes above 127 in the table's range: where char is signed,
// 0xE9 would otherwise widen to 0xFFFFFFE9 and find no glyph.
std::uint32_t codeOf(char c) { return static_cast<unsigned char>(c); }
std::uint32_t codeOf(char16_t c) { return c; }

template <typename C>
std::int32_t lengthOf(const C* text, std::int32_t length) {
  // A given length is not compared with the terminator, so the callers' loops also stop at a zero
  // character.
  if (length >= 0) return length;
  std::int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

Font::Font(const FontData* data, const platform::gpu::Viewport& viewport) : data_(data), spacing_(data->spacing) {
  // A design width of 1280 on a 1920 wide viewport gives 1.5; without either width the factor
  // keeps its initial 1.
  if (data_->designWidth > 0 && viewport.width != 0)
    screenScale_ = static_cast<float>(viewport.width) / static_cast<float>(data_->designWidth);
  scale_ = screenScale_;
}

void Font::updateScreenScale(const platform::gpu::Viewport& viewport) {
  if (data_->designWidth > 0 && viewport.width != 0)
    screenScale_ = static_cast<float>(viewport.width) / static_cast<float>(data_->designWidth);
  scale_ = screenScale_ * size_;
}

void Font::rebind(const FontData* data, const platform::gpu::Viewport& viewport) {
  data_ = data;
  // A spacing the user set gives way to the new font's own.
  spacing_ = data->spacing;
  // Reset first, since updateScreenScale() leaves the factor alone for a font that does not scale,
  // and the old font's factor would carry over.
  screenScale_ = 1.0f;
  updateScreenScale(viewport);
}

void Font::setSize(float size) {
  size_ = size;
  scale_ = screenScale_ * size_;
}

float Font::getSpaceWidth() const {
  const Glyph* space = findGlyph(32);
  return static_cast<float>(space ? space->width : data_->maxWidth) * scale_;
}

const Glyph* Font::findGlyph(std::uint32_t code) const {
  if (code == 9) code = 32;
  if (code >= kCharacterCount || !data_->characters) return nullptr;
  // The index is not checked here: FontData::checkLinks() and finish() hold entries below the
  // glyph count or at kNoGlyph.
  std::uint16_t index = data_->characters->entries[code];
  return index == kNoGlyph ? nullptr : &data_->glyphs[index];
}

float Font::getKerning(const Glyph* previous, std::uint32_t code) const {
  if (!previous || !previous->kerning || previous->kerning->count <= 0) return 0.0f;
  const GlyphKerning* first = previous->kerning->pairs;
  const GlyphKerning* last = first + previous->kerning->count;
  auto wanted = static_cast<std::int32_t>(code);
  // Finds the first pair whose code is not below the wanted one, which needs sorted pairs. With
  // codes 65 and 86, looking for 70 lands on 86, which is not equal, and gives 0.
  const GlyphKerning* at =
      std::lower_bound(first, last, wanted, [](const GlyphKerning& p, std::int32_t c) { return p.code < c; });
  return at != last && at->code == wanted ? static_cast<float>(at->amount) * scale_ : 0.0f;
}

bool Font::drawGlyph(const Glyph* glyph, std::uint32_t index, float& penX, float penY, std::uint32_t colour,
                     FontRenderer* renderer) const {
  if (!glyph) {
    penX += getSpaceWidth();
    return false;
  }
  const float s = scale_;
  const float x0 = penX, x1 = x0 + static_cast<float>(glyph->width) * s;
  // penY is the baseline, not the top edge: with penY 100, baseline 26, height 28 and scale 1 the
  // quad runs from 74 to 102.
  const float top = penY - static_cast<float>(glyph->baseline) * s;
  const float bottom = top + static_cast<float>(glyph->height) * s;
  const auto* texture = static_cast<const gfx::tex::Texture*>(data_->texture.get());
  // Without a texture there is nothing to sample: the coordinates stay 0.
  const float w = texture && texture->width ? static_cast<float>(texture->width) : 0.0f;
  const float h = texture && texture->height ? static_cast<float>(texture->height) : 0.0f;
  const float u0 = w ? static_cast<float>(glyph->left) / w : 0.0f, u1 = w ? static_cast<float>(glyph->right) / w : 0.0f;
  const float v0 = h ? static_cast<float>(glyph->top) / h : 0.0f, v1 = h ? static_cast<float>(glyph->bottom) / h : 0.0f;
  GlyphRun run;
  run.corners[0] = {x0, top, u0, v0};
  run.corners[1] = {x1, top, u1, v0};
  run.corners[2] = {x1, bottom, u1, v1};
  run.corners[3] = {x0, bottom, u0, v1};
  run.cornerCount = 4;
  run.colour = colour;
  run.texture = texture;
  run.code = static_cast<std::uint32_t>(glyph->code);
  run.index = index;
  penX = x1;
  (renderer ? renderer : defaultFontRenderer())->render(run);
  return true;
}

template <typename C>
const Glyph* Font::drawText(const C* text, float x, float y, std::uint32_t colour, std::int32_t length,
                            FontRenderer* renderer) const {
  if (!text) return nullptr;
  length = lengthOf(text, length);
  const Glyph* previous = nullptr;
  for (std::int32_t i = 0; i < length && text[i]; ++i) {
    std::uint32_t code = codeOf(text[i]);
    addKerning(previous, code, x);
    const Glyph* glyph = findGlyph(code);
    drawGlyph(glyph, static_cast<std::uint32_t>(i), x, y, colour, renderer);
    addSpacing(x);
    // Null after a character without a glyph, so the one that follows it gets no kerning.
    previous = glyph;
  }
  return previous;
}

const Glyph* Font::drawString(const char* text, float x, float y, std::uint32_t colour, std::int32_t length,
                              FontRenderer* renderer) const {
  return drawText(text, x, y, colour, length, renderer);
}

const Glyph* Font::drawString(const char16_t* text, float x, float y, std::uint32_t colour, std::int32_t length,
                              FontRenderer* renderer) const {
  return drawText(text, x, y, colour, length, renderer);
}

namespace {

template <typename C>
void measure(const Font& font, const C* text, float* width, float* ascent, float* descent, std::int32_t length) {
  float w = 0.0f;
  // Largest values in texels, scaled once at the end; they start at 0, so a negative ascent or
  // descent does not count.
  std::int32_t up = 0, down = 0;
  const Glyph* previous = nullptr;
  const std::int32_t n = text ? lengthOf(text, length) : 0;
  for (std::int32_t i = 0; i < n && text[i]; ++i) {
    std::uint32_t code = codeOf(text[i]);
    w += font.getKerning(previous, code);
    const Glyph* glyph = font.findGlyph(code);
    if (glyph) {
      w += static_cast<float>(glyph->width) * font.getScale();
      up = std::max(up, glyph->ascent);
      down = std::max(down, glyph->descent);
    } else {
      w += font.getSpaceWidth();
    }
    w += font.getSpacing();
    previous = glyph;
  }
  // The loop adds spacing after the last character too. Three glyphs 10 wide with spacing 1 sum to
  // 33, and 32 is reported.
  if (width) *width = w - font.getSpacing();
  if (ascent) *ascent = static_cast<float>(up) * font.getScale();
  if (descent) *descent = static_cast<float>(down) * font.getScale();
}

}  // namespace

void layoutTextWithKerning(const Font& font, const char* text, float* width, float* ascent, float* descent,
                           std::int32_t length) {
  measure(font, text, width, ascent, descent, length);
}

void layoutTextWithKerning(const Font& font, const char16_t* text, float* width, float* ascent, float* descent,
                           std::int32_t length) {
  measure(font, text, width, ascent, descent, length);
}

}  // namespace font3
