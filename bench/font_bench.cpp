#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>
#include <string>
#include <unordered_map>

#include "gfx/font/font.h"
#include "tools/fontbake/fontbake.h"

// Measuring a 10,000-character UTF-16 text, Latin and Cyrillic, with the
// font's table lookup and sorted kerning, beside FreeType's own loop over the
// same text on the face the font was baked from: character index and kerning
// pair through FreeType, each glyph's hinted advance loaded once beforehand,
// as a text layout over FreeType keeps them. Counters are characters per second.
namespace {

constexpr std::uint32_t kPixels = 24;

const std::u16string& text() {
  static const std::u16string t = [] {
    const std::u16string words[] = {u"AVATAR ", u"Toyota ", u"Wave ", u"Съешь ", u"ещё ", u"Ty. ", u"мягких "};
    std::u16string s;
    for (std::size_t i = 0; s.size() < 10000; ++i) s += words[i % 7];
    s.resize(10000);
    return s;
  }();
  return t;
}

void fontLayout(benchmark::State& state) {
  tools::fontbake::Options options;
  options.fontPath = DEJAVU_SANS;
  options.pixelSize = kPixels;
  tools::fontbake::Baked baked;
  std::string error;
  if (!tools::fontbake::bake(options, &baked, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> data(tools::fontbake::makeFontData(baked, options),
                                                                    &font3::FontData::destroy);
  font3::Font font(data.get(), platform::gpu::Viewport{});
  for (auto _ : state) {
    float width = 0;
    font3::layoutTextWithKerning(font, text().c_str(), &width, nullptr, nullptr, -1);
    benchmark::DoNotOptimize(width);
  }
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * text().size()), benchmark::Counter::kIsRate);
}
BENCHMARK(fontLayout);

void freeTypeLoop(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, DEJAVU_SANS, 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, kPixels)) {
    state.SkipWithError("FreeType cannot open the font");
    return;
  }
  // The advances of the text's glyphs, loaded and hinted once.
  std::unordered_map<FT_UInt, long> advances;
  for (char16_t c : text()) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (advances.count(index)) continue;
    FT_Fixed advance = 0;
    FT_Get_Advance(face, index, FT_LOAD_DEFAULT, &advance);
    advances[index] = (advance + 0x8000) >> 16;
  }
  for (auto _ : state) {
    long pen = 0;
    FT_UInt previous = 0;
    for (char16_t c : text()) {
      FT_UInt index = FT_Get_Char_Index(face, c);
      if (previous) {
        FT_Vector k{0, 0};
        FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
        pen += k.x >> 6;
      }
      pen += advances.find(index)->second;
      previous = index;
    }
    benchmark::DoNotOptimize(pen);
  }
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * text().size()), benchmark::Counter::kIsRate);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(freeTypeLoop);

}  // namespace

