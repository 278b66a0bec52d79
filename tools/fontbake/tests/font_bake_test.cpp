/*
 * Bakes one font for a whole suite and checks the result from three sides: the cells and character
 * table, the laid-out widths against FreeType's own arithmetic, and the ink left in the atlas. The
 * fixture holds a single Options and Baked pair that its tests only read. A test that needs font
 * data builds its own from that pair and destroys it on leaving. The last test stands apart from
 * the fixture and feeds the baker bad input, one fault at a time.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/font/font.h"
#include "tools/fontbake/fontbake.h"

namespace {

using tools::fontbake::Baked;
using tools::fontbake::Options;

// FreeType's own pen: the sum of rounded advances plus the kerning.
class FreeTypePen {
 public:
  // The size must be the one the font was baked at, since advances are rounded to whole pixels at
  // that size.
  explicit FreeTypePen(std::uint32_t pixels) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Face(library_, DEJAVU_SANS, 0, &face_), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, pixels), 0);
  }
  // The face goes first: FT_Done_FreeType also destroys the faces the library still owns, so the
  // other order would release it twice.
  ~FreeTypePen() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // Walks one code unit per character, so a text must hold no surrogate pairs, and a char text no
  // multi-byte sequences. The count behind kerned is added to and not reset, which lets a caller
  // sum it over several texts.
  template <typename C>
  long advance(const C* text, long* kerned = nullptr) {
    long pen = 0;
    FT_UInt previous = 0;
    for (; *text; ++text) {
      // Without the unsigned cast a negative char would be sign-extended into a huge character
      // code.
      FT_UInt index = FT_Get_Char_Index(face_, static_cast<std::make_unsigned_t<C>>(*text));
      // Index 0 is FreeType's missing glyph, and also marks the start of the text; neither has a
      // left neighbour to kern against.
      if (previous) {
        FT_Vector k{0, 0};
        FT_Get_Kerning(face_, previous, index, FT_KERNING_DEFAULT, &k);
        // Default kerning comes grid-fitted in 1/64 pixel, so the shift loses nothing: -64 becomes
        // -1.
        pen += k.x >> 6;
        if (kerned && k.x) ++*kerned;
      }
      FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT);
      // Adding half a pixel rounds to the nearest: an advance of 480/64 (7.5) gives 512 >> 6 = 8,
      // while 479 gives 7.
      pen += (face_->glyph->advance.x + 32) >> 6;
      previous = index;
    }
    return pen;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class FontBakeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GoogleTest makes a new fixture object for each test, so the shared pair has to be static to
    // be baked just once.
    options_ = new Options;
    options_->fontPath = DEJAVU_SANS;
    options_->name = "Sans";
    baked_ = new Baked;
    std::string error;
    ASSERT_TRUE(tools::fontbake::bake(*options_, baked_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete baked_;
    delete options_;
  }
  static Options* options_;
  static Baked* baked_;
};
Options* FontBakeTest::options_ = nullptr;
Baked* FontBakeTest::baked_ = nullptr;

TEST_F(FontBakeTest, TheDefaultSetCoversTheLanguagesLetters) {
  EXPECT_GE(baked_->glyphs.size(), 400u);
  EXPECT_GT(baked_->kerningPairs, 0u);
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> data(tools::fontbake::makeFontData(*baked_, *options_),
                                                                    &font3::FontData::destroy);
  ASSERT_NE(data, nullptr);
  // A, é, ś, Ж, ё and ß: plain, accented and Cyrillic letters.
  for (std::uint32_t code : {0x41u, 0xE9u, 0x15Bu, 0x416u, 0x451u, 0xDFu})
    EXPECT_NE(data->getCharacterTable()->entries[code], font3::kNoGlyph) << code;
  // Every glyph's cell lies in the atlas, and no two cells overlap.
  for (std::size_t i = 0; i < baked_->glyphs.size(); ++i) {
    const font3::Glyph& g = baked_->glyphs[i].glyph;
    ASSERT_GE(g.left, 0);
    ASSERT_LE(static_cast<std::uint32_t>(g.right), baked_->atlasWidth);
    ASSERT_LE(static_cast<std::uint32_t>(g.bottom), baked_->atlasHeight);
    for (std::size_t j = i + 1; j < baked_->glyphs.size(); ++j) {
      const font3::Glyph& h = baked_->glyphs[j].glyph;
      // Cells are half-open, so [0, 5) and [5, 9) only touch and count as apart. An empty cell
      // holds no texels and may lie anywhere, which the next line allows for.
      bool apart = g.right <= h.left || h.right <= g.left || g.bottom <= h.top || h.bottom <= g.top;
      ASSERT_TRUE(apart || g.left == g.right || h.left == h.right) << i << " " << j;
    }
  }
}

TEST_F(FontBakeTest, LayoutMatchesFreeTypesPenToThePixel) {
  std::unique_ptr<font3::FontData, void (*)(font3::FontData*)> data(tools::fontbake::makeFontData(*baked_, *options_),
                                                                    &font3::FontData::destroy);
  ASSERT_NE(data, nullptr);
  // The data is declared before the font built on it, so it is destroyed after it.
  font3::Font font(data.get(), platform::gpu::Viewport{});
  FreeTypePen pen(options_->pixelSize);
  long kerned = 0;
  for (const char* text : {"AV", "To", "Wa", "Ty.", "AVATAR WAVY Toyota", "LT\"Vy'"}) {
    float width = 0;
    layoutTextWithKerning(font, text, &width, nullptr, nullptr, -1);
    // Exact comparison is meant: the pen's sum is a whole number of pixels, small enough for a
    // float to hold exactly.
    EXPECT_EQ(width, static_cast<float>(pen.advance(text, &kerned))) << text;
  }
  // Guards the loop above against passing on texts in which no pair is kerned.
  EXPECT_GT(kerned, 3);
  for (const char16_t* text : {u"Съешь же ещё этих мягких французских булок", u"ГДЁЖЗИЙ", u"УГЛУ Тётя"}) {
    float width = 0;
    layoutTextWithKerning(font, text, &width, nullptr, nullptr, -1);
    EXPECT_EQ(width, static_cast<float>(pen.advance(text))) << std::u16string(text).size();
  }
}

TEST_F(FontBakeTest, InkOutsideTheCellsIsClippedAndCounted) {
  // Some of DejaVu Sans's glyphs reach past their advance ('j', 'f', italics of Cyrillic).
  EXPECT_GT(baked_->clippedGlyphs, 0u);
  // A glyph counts as clipped only if it lost at least one texel, so the texels can't be fewer.
  EXPECT_GE(baked_->clippedTexels, baked_->clippedGlyphs);
  // One flag per texel, stored row by row: in an atlas 256 wide, x = 3, y = 2 is texel 515.
  std::vector<bool> inside(baked_->coverage.size(), false);
  for (const auto& b : baked_->glyphs)
    for (std::int32_t y = b.glyph.top; y < b.glyph.bottom; ++y)
      for (std::int32_t x = b.glyph.left; x < b.glyph.right; ++x)
        inside[static_cast<std::size_t>(y) * baked_->atlasWidth + static_cast<std::size_t>(x)] = true;
  for (std::size_t i = 0; i < inside.size(); ++i)
    ASSERT_TRUE(inside[i] || baked_->coverage[i] == 0) << "ink outside every cell at texel " << i;
}

TEST(FontBakeErrorTest, BadInputIsRefusedWithItsReason) {
  Options o;
  o.fontPath = "/nonexistent.ttf";
  Baked b;
  std::string error;
  EXPECT_FALSE(tools::fontbake::bake(o, &b, &error));
  EXPECT_NE(error.find("not a font"), std::string::npos) << error;
  // Each earlier fault is put right before the next is made, so that a refusal has one possible
  // cause.
  o.fontPath = DEJAVU_SANS;
  o.pixelSize = 0;
  EXPECT_FALSE(tools::fontbake::bake(o, &b, &error));
  o.pixelSize = 12;
  // One past the largest 16-bit code.
  o.characters = {0x10000};
  EXPECT_FALSE(tools::fontbake::bake(o, &b, &error));
  o.characters = {0xE000};  // a private-use code the font lacks
  EXPECT_FALSE(tools::fontbake::bake(o, &b, &error));
  EXPECT_NE(error.find("none of the characters"), std::string::npos) << error;
}

}  // namespace
