#pragma once

#include <cstdint>

#include "core/mem/pool.h"
#include "gfx/font/font.h"
#include "gfx/font/font_renderers.h"
#include "gfx/font/text_style.h"

namespace font3 {

// A UTF-16 text laid out once in a rectangle (lines of words, alignment, tab
// stops, wrapping), baked into glyphs and replayed every frame through its
// own chain: translation, clip to the rectangle, colour, default renderer.
// Layout storage comes from the font library's pool and is kept for later
// layouts. Text past the 256th line is not laid out; a line ends at its 64th word.
class TextBlock {
 public:
  static constexpr std::uint32_t kMaxLines = 256;
  static constexpr std::uint32_t kMaxWords = 64;

  struct Rect {
    float left, top, right, bottom;
    bool operator==(const Rect&) const = default;
  };
  struct Word {
    const char16_t* start;
    std::uint32_t characters;
    float width;
  };
  struct Line {
    const char16_t* start;    // before its leading spaces
    std::uint32_t characters;  // to the end of its last word
    float width;               // words and the gaps between them
    std::uint32_t wordCount;
    Word* words[kMaxWords];
  };

  // Without a rectangle the block fills the current target.
  TextBlock(Font* font, const char16_t* text, TextStyle style, const Rect* rect);
  ~TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // Null empties the text. An equal text changes nothing.
  void setText(const char16_t* text);
  const char16_t* getText() const { return text_; }
  void setStyle(const TextStyle& style);
  const TextStyle& getStyle() const { return style_; }
  void setFont(Font* font);
  Font* getFont() const { return font_; }
  void setWrap(bool wrap);
  void setAlignment(std::int32_t horizontal, std::int32_t vertical);
  // Takes effect at the next render.
  void setColor(std::uint32_t argb) { recolour_.colour = argb; }
  std::uint32_t getColor() const { return recolour_.colour; }

  // A move re-bakes; a new size lays out again.
  void setRect(float left, float top, float right, float bottom);
  Rect getRect() const { return rect_; }
  // In fractions of the bound target (the viewport), or of the back buffer when none is bound.
  void setNormalizedRect(float left, float top, float right, float bottom);
  Rect getNormalizedRect() const;

  void rebuildLines();
  // Lays out again first when the font's screen scale has changed.
  void render();

  // The baked glyphs' box in pixels of the bound target; all 0 without glyphs.
  Rect getBox() const;
  // The same in fractions of the bound target.
  Rect getNormalizedBox() const;
  // Lay-outs since the block was made.
  std::uint32_t layoutCount() const { return layouts_; }

  float getTextWidth() const;
  float getTextHeight() const;
  std::uint32_t getLineCount() const { return lineCount_; }
  const Line* getLine(std::uint32_t i) const { return i < lineCount_ ? lines_[i] : nullptr; }
  // For owners that replay the baked glyphs into the chain themselves.
  FontBaker& getBaker() { return baker_; }
  FontTranslationRenderAffector& getTranslation() { return translation_; }

 private:
  void freeText();
  const char16_t* breakLine(const char16_t* p, Line& line);
  float lineOffset(std::uint32_t i) const;
  bool drawLine(std::uint32_t i, FontRenderer* renderer);
  void bake();
  float gap() const;
  void* allocate(std::size_t bytes);
  void release(void* block);

  Font* font_;
  TextStyle style_;
  Rect rect_{0, 0, 2000000.0f, 2000000.0f};
  const char16_t* text_;
  std::uint32_t lineCount_ = 0;
  Line* lines_[kMaxLines] = {};
  FontBaker baker_;
  FontCustomRecolorRenderAffector recolour_{nullptr, 0xFF000000};
  FontClipRenderAffector clip_{&recolour_};
  FontTranslationRenderAffector translation_{&clip_};
  float layoutScale_ = -1.0f;
  std::uint32_t layouts_ = 0;
  mem::PoolRef pool_;
};

}  // namespace font3
