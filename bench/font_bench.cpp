#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/font/font.h"
#include "tools/fontbake/fontbake.h"

// Measuring a 10,000-character UTF-16 text, Latin and Cyrillic, with the
// font's table lookup and sorted kerning, beside FreeType's own loop over the
// same text on the face the font was baked from: character index and kerning
// pair through FreeType, each glyph's hinted advance loaded once beforehand,
// as a text layout over FreeType keeps them. Then the same text measured and
// drawn (a quad a glyph, with its atlas coordinates, into a list) by the font
// beside a layout over FreeType with a glyph cache: each character's glyph
// rendered by FreeType once, its index, advance, box and atlas place kept by
// character, and each of the same kerning pairs asked of FreeType once and
// kept by pair.
// Counters are characters per second.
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

void countCharacters(benchmark::State& state) {
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * text().size()), benchmark::Counter::kIsRate);
}

using FontDataPtr = std::unique_ptr<font3::FontData, void (*)(font3::FontData*)>;

// The font baked from the face at the benchmarks' size; empty with the reason when it cannot be.
FontDataPtr bakedFont(std::string* error) {
  tools::fontbake::Options options;
  options.fontPath = DEJAVU_SANS;
  options.pixelSize = kPixels;
  tools::fontbake::Baked baked;
  if (!tools::fontbake::bake(options, &baked, error)) return FontDataPtr(nullptr, &font3::FontData::destroy);
  return FontDataPtr(tools::fontbake::makeFontData(baked, options), &font3::FontData::destroy);
}

void fontLayout(benchmark::State& state) {
  std::string error;
  FontDataPtr data = bakedFont(&error);
  if (!data) return state.SkipWithError(error.c_str());
  font3::Font font(data.get(), platform::gpu::Viewport{});
  for (auto _ : state) {
    float width = 0;
    font3::layoutTextWithKerning(font, text().c_str(), &width, nullptr, nullptr, -1);
    benchmark::DoNotOptimize(width);
  }
  countCharacters(state);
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
  countCharacters(state);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(freeTypeLoop);

// What both layouts hand on for a glyph: its box and atlas coordinates.
struct Quad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  std::uint32_t colour;
};

class QuadList : public font3::FontRenderer {
 public:
  void render(const font3::GlyphRun& run) override {
    quads.push_back({run.corners[0].x, run.corners[0].y, run.corners[2].x, run.corners[2].y, run.corners[0].u,
                     run.corners[0].v, run.corners[2].u, run.corners[2].v, run.colour});
  }
  std::vector<Quad> quads;
};

// Measuring with ascent and descent, as the font's layout measures.
void fontMeasure(benchmark::State& state) {
  std::string error;
  FontDataPtr data = bakedFont(&error);
  if (!data) return state.SkipWithError(error.c_str());
  font3::Font font(data.get(), platform::gpu::Viewport{});
  for (auto _ : state) {
    float width = 0, ascent = 0, descent = 0;
    font3::layoutTextWithKerning(font, text().c_str(), &width, &ascent, &descent, -1);
    benchmark::DoNotOptimize(width);
    benchmark::DoNotOptimize(ascent);
    benchmark::DoNotOptimize(descent);
  }
  countCharacters(state);
}
BENCHMARK(fontMeasure);

void fontDraw(benchmark::State& state) {
  std::string error;
  FontDataPtr data = bakedFont(&error);
  if (!data) return state.SkipWithError(error.c_str());
  font3::Font font(data.get(), platform::gpu::Viewport{});
  QuadList list;
  list.quads.reserve(text().size());
  for (auto _ : state) {
    list.quads.clear();
    font.drawString(text().c_str(), 0, 0, 0xFFFFFFFF, -1, &list);
    benchmark::DoNotOptimize(list.quads.data());
  }
  state.counters["quads"] = static_cast<double>(list.quads.size());
  countCharacters(state);
}
BENCHMARK(fontDraw);

// A text layout over FreeType with a glyph cache, as a renderer keeps one.
class CachedFreeType {
 public:
  struct Glyph {
    FT_UInt index = 0;
    float advance = 0;
    float left = 0, top = 0, width = 0, rows = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };

  CachedFreeType() {
    ok_ = !FT_Init_FreeType(&library_) && !FT_New_Face(library_, DEJAVU_SANS, 0, &face_) &&
          !FT_Set_Pixel_Sizes(face_, 0, kPixels);
    // Every glyph and pair of the text looked up once, before anything is timed.
    FT_UInt previous = 0;
    for (char16_t c : text()) {
      const Glyph* g = ok_ ? glyph(c) : nullptr;
      ok_ = g != nullptr;
      if (!ok_) break;
      kerning(previous, g->index);
      previous = g->index;
    }
  }
  ~CachedFreeType() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  bool ok() const { return ok_; }

  const Glyph* glyph(char16_t c) {
    auto found = cache_.find(c);
    if (found != cache_.end()) return &found->second;
    if (FT_Load_Char(face_, c, FT_LOAD_RENDER)) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    Glyph g;
    g.index = slot->glyph_index;
    g.advance = static_cast<float>(slot->advance.x >> 6);
    g.left = static_cast<float>(slot->bitmap_left);
    g.top = static_cast<float>(slot->bitmap_top);
    g.width = static_cast<float>(slot->bitmap.width);
    g.rows = static_cast<float>(slot->bitmap.rows);
    place(&g);
    return &cache_.emplace(c, g).first->second;
  }
  float kerning(FT_UInt previous, FT_UInt index) {
    if (!previous) return 0;
    const std::uint64_t pair = std::uint64_t{previous} << 32 | index;
    auto found = kerning_.find(pair);
    if (found != kerning_.end()) return found->second;
    FT_Vector k{0, 0};
    FT_Get_Kerning(face_, previous, index, FT_KERNING_DEFAULT, &k);
    return kerning_.emplace(pair, static_cast<float>(k.x >> 6)).first->second;
  }

 private:
  static constexpr float kAtlas = 1024;
  // Shelves left to right, top to bottom, as a glyph atlas fills.
  void place(Glyph* g) {
    if (shelfX_ + g->width > kAtlas) {
      shelfX_ = 0;
      shelfY_ += shelfHeight_;
      shelfHeight_ = 0;
    }
    g->u0 = shelfX_ / kAtlas;
    g->v0 = shelfY_ / kAtlas;
    g->u1 = (shelfX_ + g->width) / kAtlas;
    g->v1 = (shelfY_ + g->rows) / kAtlas;
    shelfX_ += g->width + 1;
    shelfHeight_ = std::max(shelfHeight_, g->rows + 1);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::unordered_map<char16_t, Glyph> cache_;
  std::unordered_map<std::uint64_t, float> kerning_;
  float shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  bool ok_ = false;
};

void freeTypeCachedMeasure(benchmark::State& state) {
  CachedFreeType layout;
  if (!layout.ok()) return state.SkipWithError("FreeType cannot render the text's glyphs");
  for (auto _ : state) {
    float width = 0, ascent = 0, descent = 0;
    FT_UInt previous = 0;
    for (char16_t c : text()) {
      const CachedFreeType::Glyph* g = layout.glyph(c);
      width += layout.kerning(previous, g->index) + g->advance;
      ascent = std::max(ascent, g->top);
      descent = std::max(descent, g->rows - g->top);
      previous = g->index;
    }
    benchmark::DoNotOptimize(width);
    benchmark::DoNotOptimize(ascent);
    benchmark::DoNotOptimize(descent);
  }
  countCharacters(state);
}
BENCHMARK(freeTypeCachedMeasure);

void freeTypeCachedDraw(benchmark::State& state) {
  CachedFreeType layout;
  if (!layout.ok()) return state.SkipWithError("FreeType cannot render the text's glyphs");
  std::vector<Quad> quads;
  quads.reserve(text().size());
  for (auto _ : state) {
    quads.clear();
    float pen = 0;
    FT_UInt previous = 0;
    for (char16_t c : text()) {
      const CachedFreeType::Glyph* g = layout.glyph(c);
      pen += layout.kerning(previous, g->index);
      const float x0 = pen + g->left, y0 = -g->top;
      quads.push_back({x0, y0, x0 + g->width, y0 + g->rows, g->u0, g->v0, g->u1, g->v1, 0xFFFFFFFF});
      pen += g->advance;
      previous = g->index;
    }
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["quads"] = static_cast<double>(quads.size());
  countCharacters(state);
}
BENCHMARK(freeTypeCachedDraw);

}  // namespace

