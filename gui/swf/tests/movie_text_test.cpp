// Text fields drawn on llvmpipe: language keys, lay-outs, boxes, font sizes,
// hits, the debug frame, and the controllers over them.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "app/game/gprj/language_io.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "gui/swf/tests/movie_draw_fixture.h"

namespace {

using platform::gpu::testing::Image;
using swftest::kSize;

// The texts movie with its English table loaded as the current language.
class MovieTextTest : public swftest::MovieDrawTest {
 protected:
  // The services and the language table come before the base SetUp and the movie, so the texts can
  // be translated from the start. TearDown undoes the steps in reverse, with the drawing fixture
  // and its movies going first.
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {SWF_TEST_MOVIE_DIR};
    fs::System::MountDrives(std::span<const char* const>(roots, 1));
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(gprj::LANGUAGE_IO::CreateDefTable(&commandLine, SWF_TEST_MOVIE_DIR));
    ASSERT_TRUE(gprj::LANGUAGE_IO::loadLanguage());
    MovieDrawTest::SetUp();
    movie = &make("texts");
  }
  void TearDown() override {
    MovieDrawTest::TearDown();
    gprj::LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  // Names here are those of the text characters, such as "Plain"; the movie's setters take
  // controller names, such as "plainLabel", for the same fields.
  swf::Text& text(const char* name) {
    swf::Charaster* c = movie->rootCharacter()->findByName(movie->data(), name);
    EXPECT_TRUE(c && c->asText()) << name;
    return *c->asText();
  }
  // A text's changeable state lies in the instance's data block, so the slice belongs to this
  // movie instance alone.
  swf::TextSlice& slice(const char* name) { return text(name).slice(movie->data()); }
  std::u16string wide(const char* name) { return text(name).getTextWide(movie->data()); }

  swf::MovieInstance* movie = nullptr;
};

std::size_t countRed(const Image& image) {
  std::size_t n = 0;
  // The mask drops the top byte, so 0x80FF0000 counts as red while 0xFFFE0000 does not.
  for (std::uint32_t p : image.pixels) n += (p & 0xFFFFFF) == 0xFF0000;
  return n;
}

TEST_F(MovieTextTest, KeysShowTheirTranslationAndOtherTextsThemselves) {
  EXPECT_EQ(wide("menu.start"), u"Start race");
  // The narrow text stays the key; only the wide text that is shown holds the translation.
  EXPECT_STREQ(text("menu.start").getText(movie->data()), "menu.start");
  EXPECT_EQ(wide("menu.nothing"), u"menu.nothing");
  EXPECT_EQ(wide("Plain"), u"Plain");
  ASSERT_TRUE(movie->setText("plainLabel", "menu.start"));
  EXPECT_EQ(wide("Plain"), u"Start race");
  // Wide text is shown as given, without a key lookup, and leaves the narrow text empty.
  ASSERT_TRUE(movie->setTextWide("plainLabel", u"menu.start"));
  EXPECT_EQ(wide("Plain"), u"menu.start");
  EXPECT_STREQ(movie->getText("plainLabel"), "");
}

TEST_F(MovieTextTest, EqualTextsAndAlignmentsLayNothingOut) {
  swf::TextSlice& s = slice("Plain");
  // Layouts are counted from here, because loading the movie may already have laid the text out.
  const std::uint32_t layouts = s.block->layoutCount();
  const char* copy = s.text;
  movie->setText("plainLabel", "Plain");
  EXPECT_EQ(s.block->layoutCount(), layouts);
  // Compares the pointers, not the characters: an equal text must keep the stored copy.
  EXPECT_EQ(s.text, copy);
  // 0 and 2 are the alignments the field already has, so nothing is laid out.
  movie->setTextAlignment("plainLabel", 0, 2);
  EXPECT_EQ(s.block->layoutCount(), layouts);
  movie->setText("plainLabel", "Other");
  EXPECT_EQ(s.block->layoutCount(), layouts + 1);
  // Both alignments change in one call, which costs one layout, not two.
  movie->setTextAlignment("plainLabel", 1, 3);
  EXPECT_EQ(s.block->layoutCount(), layouts + 2);
  EXPECT_EQ(s.block->getStyle().horizontal, 1);
  EXPECT_EQ(s.block->getStyle().vertical, 3);
}

TEST_F(MovieTextTest, BoxesAndFontSizesFollowTheTransforms) {
  // The box and sizes checked below are read after a draw, which applies the transforms.
  frame(*movie);
  // Centred at (128, 200) of 256 with the box 1.0 wide: half the screen each side.
  const font3::TextBlock::Rect centred = slice("Centred").block->getNormalizedRect();
  EXPECT_FLOAT_EQ(centred.left, 0.0f);
  EXPECT_FLOAT_EQ(centred.right, 1.0f);
  // The box is also 1.0 high, so its top lies half a screen above the centre: 200 / 256 - 0.5 =
  // 0.28125.
  EXPECT_NEAR(centred.top, 200.0f / 256 - 0.5f, 1e-6);
  // Nested scale 2 doubles the size; the root keeps the record's whatever the rectangle.
  EXPECT_FLOAT_EQ(slice("Centred").font->getSize(), 1.5f);
  EXPECT_FLOAT_EQ(slice("Plain").font->getSize(), 1.0f);
  // Another rectangle for the whole movie must leave the font sizes as they were.
  frame(*movie, 0.25f, 0.25f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(slice("Plain").font->getSize(), 1.0f);
  EXPECT_FLOAT_EQ(slice("Centred").font->getSize(), 1.5f);
}

TEST_F(MovieTextTest, ATextIsHitOnlyOnceDrawn) {
  // A second instance that is never drawn, so it has no hit box even though it holds the same
  // texts.
  swf::MovieInstance& fresh = make("texts");
  frame(*movie);
  const swf::TextSlice& drawn = slice("Plain");
  // Proves that the draw left a box with some width before its middle is used as the hit point.
  ASSERT_LT(drawn.hitMinX, drawn.hitMaxX);
  const float x = (drawn.hitMinX + drawn.hitMaxX) / 2, y = (drawn.hitMinY + drawn.hitMaxY) / 2;
  EXPECT_EQ(movie->hitTest(x, y), &text("Plain"));
  EXPECT_EQ(fresh.hitTest(x, y), nullptr);
}

TEST_F(MovieTextTest, FontsByNameAndTheDebugFrame) {
  // A font the library lacks: the record falls back to the default font,
  // and a later change by name keeps the font there is.
  EXPECT_NE(slice("menu.nothing").font, nullptr);
  font3::Font* before = slice("Plain").font;
  ASSERT_NE(before, nullptr);
  swf::MovieController* plain = movie->findController("plainLabel");
  ASSERT_NE(plain, nullptr);
  plain->setFontByName("NoSuchFont");
  EXPECT_EQ(slice("Plain").font, before);
  EXPECT_EQ(slice("Plain").block->getFont(), before);

  // Handing a text the font it has keeps it, not a released one.
  ASSERT_TRUE(movie->setTextFont("plainLabel", before));
  EXPECT_EQ(slice("Plain").font, before);
  // Taken after the font changes, so the draw below is shown to neither create nor drop a font.
  const std::size_t fonts = font3::FontLibrary::get()->liveFontCount();

  // No red without the debug frame, so the red pixels counted at the end can only come from it.
  EXPECT_EQ(countRed(frame(*movie)), 0u);
  EXPECT_EQ(font3::FontLibrary::get()->liveFontCount(), fonts);
  plain->setDebugFrame(true);
  EXPECT_GT(countRed(frame(*movie)), 20u);
}

TEST_F(MovieTextTest, ControllersFindTheirFieldsByName) {
  ASSERT_TRUE(movie->setTextColorBytes("plainLabel", 255, 255, 0, 0));
  EXPECT_EQ(slice("Plain").color, 0xFFFF0000u);
  // The order is alpha, red, green, blue, and each value keeps its low 8 bits instead of being
  // clamped: 0x1FF becomes 0xFF and 0x100 becomes 0.
  movie->setTextColorBytes("plainLabel", 0x1FF, 0, 0x100, 0x7F);
  EXPECT_EQ(slice("Plain").color, 0xFF00007Fu);
  // 0.5 must give 0x80; cutting 0.5 * 255 = 127.5 down would give 0x7F.
  movie->findController("plainLabel")->setColorFloats(1.0f, 0.0f, 0.5f, 0.0f);
  EXPECT_EQ(slice("Plain").color, 0xFF008000u);
  ASSERT_TRUE(movie->setTextColor("keyLabel", 0x80FFFFFFu));
  EXPECT_EQ(slice("menu.start").color, 0x80FFFFFFu);
  EXPECT_STREQ(movie->getText("plainLabel"), "Plain");

  EXPECT_FALSE(movie->setText("nope", "x"));
  EXPECT_FALSE(movie->setTextColorBytes("nope", 255, 255, 0, 0));
  EXPECT_FALSE(movie->setTextAlignment("nope", 0, 2));
  // An unknown name gives null, which differs from the empty string of a field whose text was set
  // wide.
  EXPECT_EQ(movie->getText("nope"), nullptr);
  EXPECT_EQ(movie->getText(nullptr), nullptr);
}

}  // namespace
