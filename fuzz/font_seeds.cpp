// Writes the seeds of the font fuzz target: "Font3" sections of small fonts
// with and without kerning, as the font tool writes them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font/font_data.h"
#include "tools/fontbake/fontbake.h"

namespace {

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may only reach the disk here.
  return std::fclose(file) == 0 && ok;
}

bool seed(const std::string& path, std::uint32_t glyphs, bool kerning) {
  // The deleter hands the font back to FontData::destroy on every early return.
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> font(font3::FontData::create("Seed", glyphs),
                                                                    &font3::FontData::destroy);
  if (!font) return false;
  for (std::uint32_t i = 0; i < glyphs; ++i) {
    font3::Glyph& g = font->glyphs[i];
    g.code = static_cast<std::int32_t>(0x20 + i);
    // Glyphs sit side by side in steps of 8: glyph 2 has code 0x22, left 16 and right 23.
    g.left = static_cast<std::int32_t>(i * 8);
    g.right = g.left + 7;
    g.bottom = 12;
    g.baseline = 10;
    // The third pair names the glyph's own code. With 40 glyphs the codes run from 0x20 to 0x47,
    // so glyph 33 (0x41) lists 0x41 twice, and 0x56 is a code the font has no glyph for.
    const font3::GlyphKerning pairs[] = {{0x41, -1}, {0x56, -2}, {static_cast<std::int32_t>(0x20 + i), 1}};
    if (kerning && !font->setKerning(i, pairs, 3)) return false;
  }
  if (!font->finish()) return false;
  std::vector<std::uint8_t> bytes;
  std::string error;
  return tools::fontbake::writeFontSection(*font, 0, &bytes, &error) && save(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string folder = argv[1];
  bool ok = seed(folder + "/plain", 4, false) && seed(folder + "/kerned", 40, true) && seed(folder + "/empty", 0, false);
  return ok ? 0 : 1;
}
