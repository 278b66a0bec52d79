#pragma once

#include <cstdint>

#include "core/mem/pool.h"
#include "gfx/font/font.h"

// The renderers glyphs go through: the default one into the HUD batch, the
// baker that stores them for replay, and the affectors that sit in front of
// another renderer and drop, pass or alter each glyph.
namespace font3 {

// Each glyph as a four-corner fan into the HUD batch, depth 0. Nothing is
// drawn while there is no HUD renderer.
class FontFastHudRenderer : public FontRenderer {
 public:
  void render(const GlyphRun& run) override;
};

// Stored glyphs, their storage from the font library's pool.
class GlyphRuns {
 public:
  GlyphRuns() = default;
  ~GlyphRuns();
  GlyphRuns(const GlyphRuns&) = delete;
  GlyphRuns& operator=(const GlyphRuns&) = delete;

  // Empties the store; for n >= 0 it holds room for n glyphs (none when the
  // storage cannot be had). A negative n keeps the storage as it is.
  void reserve(std::int32_t n);
  // Every stored glyph in order; null means the default renderer.
  void render(FontRenderer* renderer) const;

  std::int32_t indexOffset = 0;  // added to each stored glyph's index
  GlyphRun* runs = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;

 protected:
  // Dropped once the store is full.
  void store(const GlyphRun& run);

 private:
  mem::PoolRef pool_;
};

class FontBaker : public FontRenderer, public GlyphRuns {
 public:
  using GlyphRuns::render;
  void render(const GlyphRun& run) override { store(run); }
};

// Draws nothing: measures the box of every corner handed to it.
class FontBBOXCaluclator : public FontRenderer {
 public:
  void render(const GlyphRun& run) override;

  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool hasPoint = false;
};

class FontRenderAffector : public FontRenderer {
 public:
  enum Decision { kDrop = 0, kAlter = 1, kPass = 2 };

  // Null means the default renderer.
  explicit FontRenderAffector(FontRenderer* next) : next_(next ? next : defaultFontRenderer()) {}
  // kAlter hands an altered copy on, kPass the glyph itself; kDrop nothing.
  void render(const GlyphRun& run) override;
  virtual void modify(GlyphRun& run) = 0;
  virtual Decision decide(const GlyphRun& run) = 0;

  FontRenderer* getNext() const { return next_; }

 private:
  FontRenderer* next_;
};

// Drops glyphs wholly outside the rectangle; those touching or straddling it pass whole.
class FontClipRenderAffector : public FontRenderAffector {
 public:
  explicit FontClipRenderAffector(FontRenderer* next) : FontRenderAffector(next) {}
  void modify(GlyphRun&) override {}
  Decision decide(const GlyphRun& run) override;
  // Stored with left <= right and top <= bottom.
  void setClipRect(float x0, float y0, float x1, float y1);

  float left = 0, top = 0, right = 2000000.0f, bottom = 2000000.0f;
};

class FontTranslationRenderAffector : public FontRenderAffector {
 public:
  explicit FontTranslationRenderAffector(FontRenderer* next) : FontRenderAffector(next) {}
  void modify(GlyphRun& run) override;
  // A zero move passes the glyph itself.
  Decision decide(const GlyphRun&) override { return dx != 0 || dy != 0 ? kAlter : kPass; }

  float dx = 0, dy = 0;
};

class FontColorRenderAffectorBase : public FontRenderAffector {
 public:
  FontColorRenderAffectorBase(FontRenderer* next, std::uint32_t colour) : FontRenderAffector(next), colour(colour) {}

  std::uint32_t colour;  // ARGB
};

// Colours each glyph by the range its index falls in, the default colour
// outside every range. A range covers the indices from its start onwards.
class FontCustomRecolorRenderAffector : public FontColorRenderAffectorBase {
 public:
  static constexpr std::uint32_t kMaxRanges = 32;
  struct Range {
    std::uint32_t start;
    std::uint32_t colour;
  };

  FontCustomRecolorRenderAffector(FontRenderer* next, std::uint32_t colour)
      : FontColorRenderAffectorBase(next, colour) {}
  void modify(GlyphRun& run) override;
  Decision decide(const GlyphRun&) override { return kAlter; }
  // Ranges go in ascending start order; false (nothing added) when full or out of order.
  bool addRange(std::uint32_t start, std::uint32_t colour);

  std::uint32_t rangeCount = 0;
  Range ranges[kMaxRanges] = {};
  std::int32_t current = -1;
};

}  // namespace font3
