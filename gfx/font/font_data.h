#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"

// Bitmap fonts as compiled data: one texture holds every glyph; the records
// say where each glyph lies, how it sits on the baseline and how it kerns.
namespace font3 {

inline constexpr std::uint32_t kCharacterCount = 65536;
inline constexpr std::uint16_t kNoGlyph = 0xFFFF;

// The amount added to the advance when `code` follows the glyph.
struct GlyphKerning {
  static constexpr const char* kRttiName = "font3::GlyphKerning";
  template <typename F>
  static void fields(F& f) {
    f(&GlyphKerning::code, &GlyphKerning::amount);
  }
  std::int32_t code = -1;
  std::int32_t amount = 0;
};

// A glyph's kerning pairs, sorted by ascending code.
struct GlyphKerningTable {
  static constexpr const char* kRttiName = "font3::GlyphKerningTable";
  template <typename F>
  static void fields(F& f) {
    f(&GlyphKerningTable::count, datacompile::counted(&GlyphKerningTable::pairs, &GlyphKerningTable::count));
  }
  // The lookup halves the range at each step, so pairs out of order are refused.
  static bool checkLinks(const GlyphKerningTable& table);

  std::int32_t count = 0;
  GlyphKerning* pairs = nullptr;
};

struct Glyph {
  static constexpr const char* kRttiName = "font3::Glyph";
  template <typename F>
  static void fields(F& f) {
    f(&Glyph::code, &Glyph::left, &Glyph::right, &Glyph::top, &Glyph::bottom, &Glyph::baseline, &Glyph::width,
      &Glyph::height, &Glyph::ascent, &Glyph::descent, &Glyph::kerning);
  }
  std::int32_t code = -1;
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;  // texels
  std::int32_t baseline = 0;                              // from the top edge down
  std::int32_t width = 0;                                 // also the advance
  std::int32_t height = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  GlyphKerningTable* kerning = nullptr;
};

// Glyph index by character code; kNoGlyph where the font has none.
struct CharacterTable {
  static constexpr const char* kRttiName = "font3::CharacterTable";
  template <typename F>
  static void fields(F& f) {
    f(&CharacterTable::entries);
  }
  std::uint16_t entries[kCharacterCount];
};

// A font. In a "Font3" section the texture slot holds the section reference
// of the font's "TexItem" section, bound to that texture as the image loads.
struct FontData {
  static constexpr const char* kRttiName = "font3::FontData";
  template <typename F>
  static void fields(F& f) {
    f(&FontData::nameCount, &FontData::name, &FontData::glyphCount,
      datacompile::counted(&FontData::glyphs, &FontData::glyphCount), &FontData::characters, &FontData::ascent,
      &FontData::descent, &FontData::maxWidth, &FontData::texture, &FontData::designWidth, &FontData::spacing,
      &FontData::leading);
  }
  static bool check(const FontData& font);
  // Every table entry names a glyph of the font or none.
  static bool checkLinks(const FontData& font);
  static constexpr unsigned kPassBit = 0;
  static void pass(FontData* font);

  // Fonts built by code (the default font): every glyph code -1, every table
  // entry kNoGlyph, design width -1. Null when memory runs out.
  static FontData* create(const char* name, std::uint32_t glyphCount);
  static void destroy(FontData* font);
  // A copy of the pairs becomes the glyph's kerning table (sorted by finish()).
  bool setKerning(std::uint32_t glyph, const GlyphKerning* pairs, std::int32_t count);
  // Derived metrics, sorted kerning and the character table; false for more
  // than 65,534 glyphs or a code past the table.
  bool finish();

  const char* getName() const { return name; }
  const Glyph* getGlyphs() const { return glyphs; }
  std::uint32_t getGlyphCount() const { return glyphCount; }
  const CharacterTable* getCharacterTable() const { return characters; }
  std::int32_t getAscent() const { return ascent; }
  std::int32_t getDescent() const { return descent; }
  std::int32_t getMaxWidth() const { return maxWidth; }
  const datamng::ExtPointerData& getTexture() const { return texture; }
  std::int32_t getDesignWidth() const { return designWidth; }
  std::int32_t getSpacing() const { return spacing; }
  std::int32_t getLeading() const { return leading; }

  std::uint32_t nameCount = 0;  // bytes of the name with its terminator
  const char* name = nullptr;
  std::uint32_t glyphCount = 0;
  Glyph* glyphs = nullptr;
  CharacterTable* characters = nullptr;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t maxWidth = 0;
  datamng::ExtPointerData texture;
  std::int32_t designWidth = 0;  // viewport width of scale 1; 0 or less never scales
  std::int32_t spacing = 0;      // texels after every glyph
  std::int32_t leading = 0;      // texels between lines
};

}  // namespace font3
