#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/font/font_data.h"

// The font tool: bakes a TrueType font at one pixel size into a glyph atlas
// (a "TexItem" texture, white with the coverage in alpha) and a "Font3"
// section that says where each glyph lies and how it kerns.
namespace tools::fontbake {

inline constexpr std::uint32_t kFont3Version = 12;

// ASCII, Latin-1, Latin Extended-A and Cyrillic: the six languages' letters.
std::vector<std::uint32_t> defaultCharacters();

struct Options {
  std::string fontPath;
  std::string name;  // the font's name, as createFont asks for it
  std::uint32_t pixelSize = 24;
  std::int32_t designWidth = 0;
  std::int32_t spacing = 0;
  std::int32_t leading = 0;
  std::vector<std::uint32_t> characters = defaultCharacters();
  std::uint32_t atlasWidth = 512;
};

struct BakedGlyph {
  font3::Glyph glyph;  // rectangle and baseline; the derived fields follow from them
  std::vector<font3::GlyphKerning> kerning;  // sorted by code
};

struct Baked {
  std::vector<BakedGlyph> glyphs;  // in character-set order; characters the font lacks are left out
  std::uint32_t atlasWidth = 0, atlasHeight = 0;
  std::vector<std::uint8_t> coverage;  // one byte a texel, top row first
  std::uint32_t clippedGlyphs = 0;     // glyphs whose ink overhangs their cell
  std::uint32_t clippedTexels = 0;     // inked texels cut off
  std::uint32_t kerningPairs = 0;
};

// False with the reason for a font FreeType cannot read or an atlas that cannot hold the glyphs.
bool bake(const Options& options, Baked* out, std::string* error);

// A font data record of the glyphs, finished; null when memory runs out. The caller destroys it.
font3::FontData* makeFontData(const Baked& baked, const Options& options);

// What the tool writes: a scene with the "TexItem" section of the atlas
// (named textureName) and the "Font3" section that depends on it, and the
// data file of the atlas pixels.
struct Output {
  std::vector<std::uint8_t> scene;
  std::vector<std::uint8_t> pixels;
  std::uint32_t fontReference = 0;  // the "Font3" section's reference
  std::uint32_t textureReference = 0;
};
bool writeFont(const Baked& baked, const Options& options, const std::string& textureName, Output* out,
               std::string* error);

// Section bytes of a font record whose texture is the "TexItem" section at `textureReference`.
bool writeFontSection(const font3::FontData& font, std::uint32_t textureReference, std::vector<std::uint8_t>* out,
                      std::string* error);

}  // namespace tools::fontbake
