/*
 * Tests fonts from their stored records up to drawn text. The default font is checked through the
 * library, which owns its data and texture and hands out Font instances that must be released to
 * it. The layout rules are checked on a small hand-made font whose widths, baselines and kerning
 * are easy to add up. Font reads this data through a pointer and applies a scale from the viewport
 * and its size; measuring and drawing then walk the text glyph by glyph, with a recorder taking
 * the place of the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacompile/type/layout.h"
#include "gfx/font/font.h"
#include "gfx/font/font_library.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/texture.h"

namespace font3 {
namespace {

using platform::gpu::Viewport;

class RecordingRenderer : public FontRenderer {
 public:
  void render(const GlyphRun& run) override { runs.push_back(run); }
  std::vector<GlyphRun> runs;
};

// The layouts are computed for a 32-bit target, so the numbers hold whatever pointer size the host
// has.
TEST(FontRecordTest, The32BitLayoutsHaveTheirStatedSizes) {
  const datacompile::Layout l = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<FontData>(l).size, 48u);
  EXPECT_EQ(datacompile::layoutOf<Glyph>(l).size, 44u);
  EXPECT_EQ(datacompile::layoutOf<GlyphKerning>(l).size, 8u);
  EXPECT_EQ(datacompile::layoutOf<CharacterTable>(l).size, 131072u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&FontData::texture, l), 32);
  EXPECT_EQ(datacompile::layoutOffsetOf(&FontData::leading, l), 44);
  EXPECT_EQ(datacompile::layoutOffsetOf(&Glyph::kerning, l), 40);
  GlyphKerning fresh;
  EXPECT_EQ(fresh.code, -1);
  EXPECT_EQ(fresh.amount, 0);
}

class DefaultFontTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(FontLibrary::create(1u << 20, true));
  }
  void TearDown() override {
    FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    // Checked after the library is gone and before the device is, so a texture the library failed
    // to give back shows up here.
    EXPECT_EQ(fake().liveResources(), live_);
    RecordingRenderDeviceTest::TearDown();
  }
  FontLibrary& library() { return *FontLibrary::get(); }
};

// Glyphs start at code 32, so A is number 65 - 32 = 33. With 16 cells of 16 by 28 to a row that is
// column 1, row 2: left 16 + 2 = 18, right 18 + 12 = 30, top 2 * 28 = 56. The 95 glyphs fill six
// rows, hence the height of 6 * 28 = 168.
TEST_F(DefaultFontTest, TheLetterALiesInItsCell) {
  const FontData* data = library().defaultFontData();
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->getName(), "DefaultFont");
  EXPECT_EQ(data->getGlyphCount(), 95u);
  ASSERT_EQ(data->getCharacterTable()->entries[65], 33);
  const Glyph& a = data->getGlyphs()[33];
  EXPECT_EQ(a.code, 65);
  EXPECT_EQ(a.left, 18);
  EXPECT_EQ(a.right, 30);
  EXPECT_EQ(a.top, 56);
  EXPECT_EQ(a.bottom, 84);
  EXPECT_EQ(a.width, 12);
  EXPECT_EQ(a.descent, 2);
  EXPECT_EQ(data->getCharacterTable()->entries[0x7F], kNoGlyph);
  EXPECT_EQ(data->getDesignWidth(), 0);
  EXPECT_EQ(data->getSpacing(), -2);
  const auto* texture = static_cast<const gfx::tex::Texture*>(data->getTexture().get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 256);
  EXPECT_EQ(texture->height, 168);
  EXPECT_TRUE(gfx::tex::getDeviceTexture(texture));
}

TEST_F(DefaultFontTest, TheCellsHoldInkOfTheirCharacters) {
  // The space is empty, every letter has ink inside its 12 columns.
  auto inkOf = [](std::uint32_t index) {
    // Counts the covered pixels of one cell, apart for columns 2 to 13 and for the two-column
    // margins on either side. Ink in a margin would fall outside the glyph's rectangle and be cut
    // off.
    std::uint32_t ink = 0, outside = 0;
    std::uint32_t c = index % 16, r = index / 16;
    for (std::uint32_t y = 0; y < 28; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) {
        std::uint8_t v = kDefaultFontCoverage[(r * 28 + y) * 256 + c * 16 + x];
        (x >= 2 && x < 14 ? ink : outside) += v ? 1 : 0;
      }
    return std::pair{ink, outside};
  };
  EXPECT_EQ(inkOf(0).first, 0u);
  for (std::uint32_t i = 1; i < 95; ++i) {
    auto [ink, outside] = inkOf(i);
    EXPECT_GT(ink, 0u) << "character " << (0x20 + i);
    EXPECT_EQ(outside, 0u) << "character " << (0x20 + i);
  }
}

// Spacing is -2 and is taken off again after the last glyph: 12 - 2 + 12 = 22. For an empty text
// the same step gives 0 - (-2) = 2.
TEST_F(DefaultFontTest, TwoLettersMeasureWithOneInnerSpacing) {
  Font* font = library().createDefaultFont();
  ASSERT_NE(font, nullptr);
  float width = 0, ascent = 0, descent = 0;
  layoutTextWithKerning(*font, "AB", &width, &ascent, &descent, -1);
  EXPECT_EQ(width, 22.0f);
  EXPECT_EQ(ascent, 26.0f);
  EXPECT_EQ(descent, 2.0f);
  layoutTextWithKerning(*font, u"AB", &width, &ascent, &descent, -1);
  EXPECT_EQ(width, 22.0f);
  layoutTextWithKerning(*font, "", &width, &ascent, &descent, -1);
  EXPECT_EQ(width, 2.0f);  // the trailing spacing taken off nothing
  EXPECT_EQ(font->getLineHeight(), 28.0f);
  EXPECT_TRUE(library().releaseFont(font));
}

TEST_F(DefaultFontTest, TheDefaultFontAnswersToItsNameInAnyCase) {
  for (const char* name : {"DefaultFont", "defaultfont", "DEFAULTFONT", "dEfAuLtFoNt"}) {
    Font* font = library().createFont(name);
    ASSERT_NE(font, nullptr) << name;
    EXPECT_EQ(font->getData(), library().defaultFontData());
    EXPECT_TRUE(library().releaseFont(font));
  }
  // The whole name has to match; a leading part is not enough.
  EXPECT_EQ(library().createFont("Default"), nullptr);
  EXPECT_EQ(library().createFont(nullptr), nullptr);
}

TEST_F(DefaultFontTest, ReleasingAnUnknownInstanceChangesNothing) {
  Font* font = library().createDefaultFont();
  std::size_t live = library().liveFontCount();
  // Shares the library's data but was not made by it, so a release has to go by the instance and
  // not by its data.
  Font stranger(library().defaultFontData(), Viewport{});
  EXPECT_FALSE(library().releaseFont(&stranger));
  EXPECT_EQ(library().liveFontCount(), live);
  EXPECT_TRUE(library().releaseFont(font));
  EXPECT_EQ(library().liveFontCount(), live - 1);
}

// Without the built-in font even its name finds nothing, and the library holds no entries.
TEST(FontLibraryTest, WithoutTheDefaultFontThereIsNone) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(FontLibrary::create(1u << 16, false));
  EXPECT_EQ(FontLibrary::get()->defaultFontData(), nullptr);
  EXPECT_EQ(FontLibrary::get()->createDefaultFont(), nullptr);
  EXPECT_EQ(FontLibrary::get()->createFont("DefaultFont"), nullptr);
  EXPECT_EQ(FontLibrary::get()->entryCount(), 0u);
  FontLibrary::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

// Glyphs A, B, C and space in a 64 x 64 texture of nothing; A kerns against A and C.
class GlyphLayoutTest : public ::testing::Test {
 protected:
  // The glyphs lie side by side, 20 high, with baselines 16 to 19, so that ascent and descent come
  // from different letters. The kerning pairs are given out of order on purpose, and they go in
  // before finish(), which sorts them.
  void SetUp() override {
    data = FontData::create("T", 4);
    ASSERT_NE(data, nullptr);
    const int codes[] = {65, 66, 67, 32};
    const int widths[] = {10, 8, 6, 5};
    int x = 0;
    for (int i = 0; i < 4; ++i) {
      Glyph& g = data->glyphs[i];
      g.code = codes[i];
      g.left = x;
      g.right = x + widths[i];
      g.top = 0;
      g.bottom = 20;
      g.baseline = 16 + i;
      x += widths[i];
    }
    const GlyphKerning pairs[] = {{67, -3}, {65, 2}};
    ASSERT_TRUE(data->setKerning(0, pairs, 2));
    ASSERT_TRUE(data->finish());
    data->spacing = 1;
  }
  void TearDown() override { FontData::destroy(data); }

  FontData* data = nullptr;
};

TEST_F(GlyphLayoutTest, KerningIsFoundByCodeAmongSortedPairs) {
  Font font(data, Viewport{});
  const Glyph* a = font.findGlyph(65);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kerning->pairs[0].code, 65);  // finish sorted them
  EXPECT_EQ(font.getKerning(a, 65), 2.0f);
  EXPECT_EQ(font.getKerning(a, 66), 0.0f);
  EXPECT_EQ(font.getKerning(a, 67), -3.0f);
  EXPECT_EQ(font.getKerning(a, 68), 0.0f);
  EXPECT_EQ(font.getKerning(nullptr, 65), 0.0f);
  // B has no kerning pairs at all, which counts as 0 just like a missing pair or a null glyph.
  EXPECT_EQ(font.getKerning(font.findGlyph(66), 65), 0.0f);
}

TEST_F(GlyphLayoutTest, MeasuresFollowTheLayoutRules) {
  Font font(data, Viewport{});
  // A width adds glyphs, kerning and a spacing of 1 between neighbours: AC is 10 + 1 - 3 + 6 = 14.
  // A length past the end stops at the terminator, and length 0 leaves just the removed spacing,
  // -1. The literal with \x01 is split because the C would otherwise be read as another hex digit.
  const struct {
    const char* text;
    std::int32_t length;
    float width;
  } cases[] = {
      {"AC", -1, 10 - 3 + 6 + 1},
      {"AA", -1, 10 + 2 + 10 + 1},
      {"A\x01" "C", -1, 10 + 1 + 5 + 1 + 6},  // no glyph: the space width, and C is not kerned
      {"A\tC", -1, 10 + 1 + 5 + 1 + 6},
      {"A C", -1, 10 + 1 + 5 + 1 + 6},
      {"ABC", 2, 10 + 1 + 8},
      {"AB", 10, 10 + 1 + 8},
      {"AB", 0, -1},
  };
  for (const auto& c : cases) {
    float width = 0, ascent = 0, descent = 0;
    layoutTextWithKerning(font, c.text, &width, &ascent, &descent, c.length);
    EXPECT_EQ(width, c.width) << c.text;
    std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    layoutTextWithKerning(font, wide.c_str(), &width, &ascent, &descent, c.length);
    EXPECT_EQ(width, c.width) << c.text << " as UTF-16";
  }
  float width = 0, ascent = 0, descent = 0;
  // Each measure is the largest over the text: baselines 16 and 17 give 17, and the parts below
  // them, 20 - 16 = 4 and 20 - 17 = 3, give 4.
  layoutTextWithKerning(font, "AB", &width, &ascent, &descent, -1);
  EXPECT_EQ(ascent, 17.0f);  // B's baseline
  EXPECT_EQ(descent, 4.0f);  // A's
  // 8-bit text is codes 0 to 255: 0xC1 is no negative code.
  EXPECT_EQ(font.findGlyph(static_cast<unsigned char>('\xC1')), nullptr);
}

TEST_F(GlyphLayoutTest, DrawingHandsEachGlyphToTheRenderer) {
  Font font(data, Viewport{});
  RecordingRenderer renderer;
  // The y given is the baseline, so A's top is 50 - 16 = 34. B starts at 100 + 10 + 1 = 111, and
  // the length of 3 makes C the last glyph returned.
  const Glyph* last = font.drawString("ABCAB", 100.0f, 50.0f, 0xFF112233u, 3, &renderer);
  ASSERT_EQ(renderer.runs.size(), 3u);
  EXPECT_EQ(last, font.findGlyph(67));
  const GlyphRun& a = renderer.runs[0];
  EXPECT_EQ(a.cornerCount, 4u);
  EXPECT_EQ(a.code, 65u);
  EXPECT_EQ(a.index, 0u);
  EXPECT_EQ(a.colour, 0xFF112233u);
  EXPECT_EQ(a.corners[0].x, 100.0f);
  EXPECT_EQ(a.corners[0].y, 50.0f - 16);
  EXPECT_EQ(a.corners[2].x, 110.0f);
  EXPECT_EQ(a.corners[2].y, 50.0f - 16 + 20);
  EXPECT_EQ(renderer.runs[1].corners[0].x, 111.0f);
  EXPECT_EQ(renderer.runs[2].index, 2u);

  renderer.runs.clear();
  // The zero character ends the text after two glyphs, although the length allows ten.
  font.drawString(u"AB\0CC", 0, 0, 0, 10, &renderer);
  EXPECT_EQ(renderer.runs.size(), 2u);
  renderer.runs.clear();
  EXPECT_EQ(font.drawString("AB", 0, 0, 0, 0, &renderer), nullptr);
  // The result belongs to the last character, which has no glyph, so it is null even though A was
  // drawn.
  EXPECT_EQ(font.drawString("A\x01", 0, 0, 0, -1, &renderer), nullptr);
  EXPECT_EQ(renderer.runs.size(), 1u);
  float pen = 7;
  // A missing glyph draws nothing but still moves the pen by the space's width, 7 + 5 = 12.
  EXPECT_FALSE(font.drawGlyph(nullptr, 0, pen, 0, 0, &renderer));
  EXPECT_EQ(pen, 12.0f);
}

TEST_F(GlyphLayoutTest, SizeAndScreenScaleMultiply) {
  data->designWidth = 640;
  // The screen part is viewport width over design width, 960 / 640 = 1.5, and the size multiplies
  // it. At 1280 wide that is 2 * 2 = 4, which spacing and kerning follow: 1 * 4 and -3 * 4.
  Font font(data, Viewport{0, 0, 960, 540, 0.0f, 1.0f});
  EXPECT_EQ(font.getScale(), 1.5f);
  font.setSize(2.0f);
  EXPECT_EQ(font.getScale(), 3.0f);
  font.updateScreenScale(Viewport{0, 0, 1280, 720, 0.0f, 1.0f});
  EXPECT_EQ(font.getSize(), 2.0f);
  EXPECT_EQ(font.getScale(), 4.0f);
  font.updateScreenScale(Viewport{0, 0, 0, 720, 0.0f, 1.0f});  // no width: the scale stays
  EXPECT_EQ(font.getScale(), 4.0f);
  EXPECT_EQ(font.getSpacing(), 4.0f);
  EXPECT_EQ(font.getKerning(font.findGlyph(65), 67), -12.0f);

  // A design width of 0 means no screen scaling, whatever the viewport.
  data->designWidth = 0;
  Font fixed(data, Viewport{0, 0, 960, 540, 0.0f, 1.0f});
  EXPECT_EQ(fixed.getScale(), 1.0f);
  fixed.updateScreenScale(Viewport{0, 0, 1920, 1080, 0.0f, 1.0f});
  EXPECT_EQ(fixed.getScale(), 1.0f);
}

// With no glyphs there is no space to fall back on either. The width starts at 1 to show that 0 is
// really written, and the ascent and descent pointers may be null.
TEST(EmptyFontTest, AFontWithoutGlyphsDrawsNothing) {
  FontData empty;
  Font font(&empty, Viewport{});
  RecordingRenderer renderer;
  EXPECT_EQ(font.drawString("abc", 0, 0, 0, -1, &renderer), nullptr);
  EXPECT_TRUE(renderer.runs.empty());
  float width = 1;
  layoutTextWithKerning(font, "abc", &width, nullptr, nullptr, -1);
  EXPECT_EQ(width, 0.0f);
}

}  // namespace
}  // namespace font3
