// Draws the built-in default font's cells from a monospaced TrueType font into
// a C++ source: 95 printable ASCII characters, 16 cells of 16 x 28 texels a
// row, each glyph inside the 12 texels from column 2, one coverage byte a texel.
//
//   fontcells <font.ttf> <out.cpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"

namespace {

constexpr int kWidth = 256, kHeight = 168, kCellWidth = 16, kCellHeight = 28, kInkLeft = 2, kInkWidth = 12;

int fail(const char* what, const char* detail) {
  std::fprintf(stderr, "fontcells: %s%s\n", what, detail);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: fontcells <font.ttf> <out.cpp>", "");
  tools::RunFiles run;
  std::string font;
  if (!run.read(argv[1], &font)) return fail(run.error().c_str(), "");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library)) return fail("FreeType cannot start", "");
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()), 0,
                         &face)) {
    FT_Done_FreeType(library);
    return fail("cannot read the font ", argv[1]);
  }
  // The largest size whose advance fits the ink width and whose ascender to
  // descender fits the cell.
  const double em = face->units_per_EM;
  FT_UInt space = FT_Get_Char_Index(face, 'M');
  FT_Load_Glyph(face, space, FT_LOAD_NO_SCALE);
  const double advance = static_cast<double>(face->glyph->advance.x) / em;
  const double tall = static_cast<double>(face->ascender - face->descender) / em;
  const int pixels = static_cast<int>(std::floor(std::min(kInkWidth / advance, kCellHeight / tall)));
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  // The descender has to stay inside the cell, so the ink sits on this row.
  const int baseline = kCellHeight - static_cast<int>(std::ceil(-face->descender * pixels / em));

  std::vector<unsigned char> coverage(kWidth * kHeight, 0);
  for (int i = 0; i < 95; ++i) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(0x20 + i), FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const int cellX = (i % 16) * kCellWidth + kInkLeft, cellY = (i / 16) * kCellHeight;
    const int penX = (kInkWidth - static_cast<int>(g->advance.x >> 6)) / 2;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = penX + g->bitmap_left + static_cast<int>(col);
        const int y = baseline - g->bitmap_top + static_cast<int>(row);
        if (x < 0 || x >= kInkWidth || y < 0 || y >= kCellHeight) continue;
        unsigned char v = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        unsigned char& to = coverage[static_cast<std::size_t>(cellY + y) * kWidth + static_cast<std::size_t>(cellX + x)];
        to = std::max(to, v);
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  std::string out = "// Made by fontcells at build time.\n#include \"gfx/font/font_library.h\"\n\n";
  out += "namespace font3 {\n\nconst std::uint8_t kDefaultFontCoverage[" + std::to_string(kWidth * kHeight) + "] = {\n";
  for (int i = 0; i < kWidth * kHeight; ++i)
    out += std::to_string(coverage[static_cast<std::size_t>(i)]) + "," + (i % 32 == 31 ? "\n" : "");
  out += "};\n\n}  // namespace font3\n";
  return run.add(argv[2], out) && run.commit() ? 0 : fail(run.error().c_str(), "");
}
