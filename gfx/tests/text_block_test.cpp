/*
 * Checks how a text block splits text into lines, measures them and places glyphs, using a default
 * font whose widths are known. A block lays itself out when it is constructed, and the tests read
 * back its lines and the glyph runs held by its baker. Later calls such as setText, setRect,
 * setFont and render are tested for whether they lay out again, move glyphs or leave things alone.
 * The fixture sets up a recording device and the font library. The two tests outside the fixture
 * cover a block without that library and the arithmetic of tab stops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tests/recording_render_device.h"

namespace font3 {
namespace {

// The default font: every glyph 12 px wide, spacing -2, so a word of k
// letters is 10k + 2 px, and the gap between words 12 - 4 = 8 px.
constexpr float kGap = 8;
// Letters advance by 10 px and the last one keeps its full 12, so two letters measure 22 px and
// eight measure 82.
float wordWidth(int letters) { return 10.0f * letters + 2; }

// Stands at the end of a render chain and keeps a copy of the runs it receives, so a test can look
// at them after the stages before it have acted.
class RecordingRenderer : public FontRenderer {
 public:
  void render(const GlyphRun& run) override { runs.push_back(run); }
  std::vector<GlyphRun> runs;
};

class TextBlockTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  // The font comes out of the library, so the library must exist first. The asserts stop the setup
  // at the first failure, before a missing library would be used.
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(FontLibrary::create(8u << 20, true));
    font_ = FontLibrary::get()->createDefaultFont();
    ASSERT_NE(font_, nullptr);
  }
  // Undoes SetUp in reverse. The font is handed back while its library still exists.
  void TearDown() override {
    FontLibrary::get()->releaseFont(font_);
    FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    RecordingRenderDeviceTest::TearDown();
  }

  // The pen x of the baked glyph for the text's character at `index`; -1 when none was baked.
  static float glyphX(TextBlock& block, std::uint32_t index) {
    // Runs are searched by text index because spaces and line feeds bake no run, so a run's place
    // in the array falls behind its character's place in the text.
    for (std::uint32_t i = 0; i < block.getBaker().count; ++i)
      if (block.getBaker().runs[i].index == index) return block.getBaker().runs[i].corners[0].x;
    return -1;
  }
  // Works as glyphX does but returns the top edge. That edge includes the glyph's own height above
  // the baseline, so tests compare differences between the same kind of glyph and not absolute
  // values.
  static float glyphTop(TextBlock& block, std::uint32_t index) {
    for (std::uint32_t i = 0; i < block.getBaker().count; ++i)
      if (block.getBaker().runs[i].index == index) return block.getBaker().runs[i].corners[0].y;
    return -1;
  }

  Font* font_ = nullptr;
};

// The defaults give left alignment, top placement and no wrapping, so a test names just what it
// changes.
TextStyle style(std::int32_t horizontal = 0, std::int32_t vertical = TextStyle::kTop, bool wrap = false) {
  TextStyle s;
  s.horizontal = horizontal;
  s.vertical = vertical;
  s.wrap = wrap;
  return s;
}

// The stop is a local variable, so init has to copy it before this function returns.
TextStyle tabbed(bool repeat) {
  TextStyle s;
  const float four = 4;
  s.tabs.init(1, repeat, 0, &four);
  return s;
}

// In the first case the character at index 3 follows a 22 px word and an 8 px gap, so it sits at
// 30. The one at index 6 starts the second line and is back at 0. With wrapping at 60 px, two
// words take 52 and a third would need 82, so it moves down.
TEST_F(TextBlockTest, LayoutsBreakAlignAndPlaceAsTheStyleSays) {
  struct Placed {
    // Counts characters in the whole text, spaces, tabs and line feeds included, and does not
    // restart on a new line.
    std::uint32_t index;
    float x;
  };
  struct Case {
    const char* name;
    std::u16string text;
    TextStyle style;
    TextBlock::Rect rect;
    // A tab counts as a word of its own, which is why nine letters, a tab and one letter make
    // three.
    std::vector<std::uint32_t> wordsPerLine;
    // Widths leave out leading and trailing spaces and are not stretched by justifying: two
    // justified words still measure 52 px in a 100 px rectangle. A tab's width can be negative, as
    // it cancels the gaps on both sides. Reaching 96 from 92 takes 96 - 92 - 16 = -12, and the
    // line comes to 96 + 12 = 108.
    std::vector<float> lineWidths;
    std::vector<Placed> glyphs;
  } cases[] = {
      {"two words, a line feed, a third", u"ab cd\nef", style(), {0, 0, 1000, 500}, {2, 1},
       {2 * wordWidth(2) + kGap, wordWidth(2)}, {{0, 0}, {3, wordWidth(2) + kGap}, {6, 0}}},
      {"leading and trailing spaces", u"   ab   \ncd", style(), {0, 0, 1000, 500}, {1, 1},
       {wordWidth(2), wordWidth(2)}, {{3, 0}, {9, 0}}},
      {"a word wider than the rectangle stays alone", u"abcdefgh ij", style(0, TextStyle::kTop, true),
       {0, 0, 30, 500}, {1, 1}, {wordWidth(8), wordWidth(2)}, {{9, 0}}},
      {"wrapping the third word", u"ab cd ef", style(0, TextStyle::kTop, true), {0, 0, 60, 500}, {2, 1},
       {2 * wordWidth(2) + kGap, wordWidth(2)}, {{6, 0}}},
      {"without wrapping only line feeds end lines", u"ab cd ef", style(), {0, 0, 60, 500}, {3},
       {3 * wordWidth(2) + 2 * kGap}, {{6, 2 * (wordWidth(2) + kGap)}}},
      {"two line feeds give an empty line", u"ab\n\ncd", style(), {0, 0, 1000, 500}, {1, 0, 1},
       {wordWidth(2), 0, wordWidth(2)}, {{4, 0}}},
      // The word before the tab ends at 92 px; stops of 4 space widths (48 px).
      {"a tab with repeating stops", u"abcdefghi\tX", tabbed(true), {0, 0, 1000, 500}, {3},
       {wordWidth(9) + (96 - wordWidth(9) - 2 * kGap) + 12 + 2 * kGap}, {{10, 96}}},
      {"a tab past the stops lands at the target", u"abcdefghi\tX", tabbed(false), {0, 0, 1000, 500}, {3},
       {wordWidth(9) - 2 * kGap + 12 + 2 * kGap}, {{10, wordWidth(9)}}},
      {"justified, one word at the left edge", u"ab", style(TextStyle::kJustified), {10, 0, 110, 500}, {1},
       {wordWidth(2)}, {{0, 10}}},
      {"justified, two words to the edges", u"ab cd", style(TextStyle::kJustified), {10, 0, 110, 500}, {2},
       {2 * wordWidth(2) + kGap}, {{3, 110 - wordWidth(2)}}},
      {"right", u"ab", style(TextStyle::kRight), {0, 0, 100, 500}, {1}, {wordWidth(2)}, {{0, 100 - wordWidth(2)}}},
      {"centred", u"ab", style(TextStyle::kCentredH), {0, 0, 100, 500}, {1}, {wordWidth(2)},
       {{0, (100 - wordWidth(2)) / 2}}},
  };
  for (const Case& c : cases) {
    TextBlock block(font_, c.text.c_str(), c.style, &c.rect);
    // This has to be an assert, as the loop below indexes the expected vectors by the block's own
    // line count.
    ASSERT_EQ(block.getLineCount(), c.wordsPerLine.size()) << c.name;
    for (std::uint32_t i = 0; i < block.getLineCount(); ++i) {
      EXPECT_EQ(block.getLine(i)->wordCount, c.wordsPerLine[i]) << c.name << ", line " << i;
      EXPECT_FLOAT_EQ(block.getLine(i)->width, c.lineWidths[i]) << c.name << ", line " << i;
    }
    for (const Placed& g : c.glyphs) EXPECT_FLOAT_EQ(glyphX(block, g.index), g.x) << c.name << ", glyph " << g.index;
  }
}

// The line holds two leading spaces, two letters and two trailing spaces. Its count of 4 covers
// the leading spaces and the letters, while the next line starts at index 7, past the trailing
// spaces and the line feed.
TEST_F(TextBlockTest, TrailingSpacesBeforeALineFeedAreNotCharactersOfTheLine) {
  const TextBlock::Rect rect{0, 0, 1000, 500};
  TextBlock block(font_, u"  ab  \ncd", TextStyle(), &rect);
  ASSERT_EQ(block.getLineCount(), 2u);
  EXPECT_EQ(block.getLine(0)->characters, 4u) << "from the line's start to the end of its last word";
  EXPECT_EQ(block.getLine(1)->start, block.getText() + 7);
}

// The rectangle is 500 px high, so bottom placement moves the first line down by whatever the text
// leaves free, and centring by half of that. The second line follows one ascent and one leading
// lower in either case.
TEST_F(TextBlockTest, VerticalPlacementsOffsetTheBaseline) {
  const float ascent = font_->getAscent(), descent = font_->getDescent();
  const float leading = static_cast<float>(font_->getData()->getLeading());
  const TextBlock::Rect rect{0, 20, 1000, 520};
  TextBlock top(font_, u"ab\ncd", style(), &rect);
  const float topY = glyphTop(top, 0);
  // Two lines: the text is 2 ascents, a descent and a leading high.
  const float total = 2 * ascent + descent + leading;
  struct Case {
    std::int32_t vertical;
    float first;  // the first line's offset against top alignment
  } cases[] = {{TextStyle::kBottom, 500 - total}, {TextStyle::kCentredV, (500 - total) / 2}};
  for (const Case& c : cases) {
    TextBlock block(font_, u"ab\ncd", style(0, c.vertical), &rect);
    EXPECT_FLOAT_EQ(glyphTop(block, 0) - topY, c.first) << c.vertical;
    EXPECT_FLOAT_EQ(glyphTop(block, 3) - glyphTop(block, 0), ascent + leading) << c.vertical;
  }
  // Vertical code 0 is none of the named placements, so the lines are not stepped down and both
  // share one top.
  TextBlock flat(font_, u"ab\ncd", style(0, 0), &rect);
  EXPECT_FLOAT_EQ(glyphTop(flat, 3), glyphTop(flat, 0)) << "any other code puts every line at the top";
  // The reported height counts a leading for both lines, one more than the height used for placing
  // the text above.
  EXPECT_FLOAT_EQ(top.getTextHeight(), ascent + descent + leading + ascent + leading);
  EXPECT_FLOAT_EQ(top.getTextWidth(), wordWidth(2));
}

TEST_F(TextBlockTest, LinesStopAt256AndALineAt64Words) {
  std::u16string many;
  for (int i = 0; i < 300; ++i) many += u"a\n";
  const TextBlock::Rect rect{0, 0, 1000, 100000};
  TextBlock lines(font_, many.c_str(), TextStyle(), &rect);
  EXPECT_EQ(lines.getLineCount(), 256u);
  EXPECT_EQ(lines.getBaker().count, 256u) << "text after the 256th line is not drawn";

  std::u16string words;
  for (int i = 0; i < 70; ++i) words += u"a ";
  TextBlock wide(font_, words.c_str(), TextStyle(), &rect);
  ASSERT_EQ(wide.getLineCount(), 2u);
  EXPECT_EQ(wide.getLine(0)->wordCount, 64u);
  EXPECT_EQ(wide.getLine(1)->wordCount, 6u);
  // A word here is a letter and a space, so the 65th starts at index 2 * 64 = 128.
  EXPECT_FLOAT_EQ(glyphX(wide, 128), 0) << "the 65th word begins the next line";
}

TEST_F(TextBlockTest, AnEqualTextInAnotherBufferIsNotLaidOutAgain) {
  const TextBlock::Rect rect{0, 0, 1000, 500};
  TextBlock block(font_, u"ab cd", TextStyle(), &rect);
  ASSERT_EQ(block.getBaker().count, 4u);
  // Emptying the baker by hand leaves a mark: a new layout would bring the count back to 4, so a
  // count still at 0 shows that equal text was skipped.
  block.getBaker().count = 0;
  std::u16string same = u"ab cd";
  block.setText(same.c_str());
  EXPECT_EQ(block.getBaker().count, 0u);
  EXPECT_NE(block.getText(), same.c_str()) << "the block keeps its own copy";
  block.setText(u"ab");
  EXPECT_EQ(block.getBaker().count, 2u);
  // The argument points into the block's own buffer, so the new copy must be made before the old
  // buffer is released.
  block.setText(block.getText() + 1);
  EXPECT_EQ(std::u16string(block.getText()), u"b") << "a text inside the old one is copied before it goes";
  block.setText(nullptr);
  EXPECT_EQ(block.getText()[0], 0);
  EXPECT_EQ(block.getLineCount(), 0u);
  // Setting null again on an already empty block must also be harmless.
  block.setText(nullptr);
}

// The doubled font size tells the two paths apart. Moving from 0..1000 to 100..1100 keeps the
// width, so the line still measures 52 px and just the glyphs shift. Going to 100..1200 changes
// the width, so the lines are measured anew at 104 px.
TEST_F(TextBlockTest, AMoveReBakesWithoutBreakingLinesAgain) {
  const TextBlock::Rect rect{0, 0, 1000, 500};
  TextBlock block(font_, u"ab cd", TextStyle(), &rect);
  // A size change the block has not laid out for: only a new layout would see it.
  font_->setSize(2.0f);
  block.setRect(100, 0, 1100, 500);
  EXPECT_FLOAT_EQ(block.getLine(0)->width, 2 * wordWidth(2) + kGap) << "the lines stay";
  EXPECT_FLOAT_EQ(glyphX(block, 0), 100) << "the glyphs moved";
  block.setRect(100, 0, 1200, 500);
  EXPECT_FLOAT_EQ(block.getLine(0)->width, 2 * (2 * wordWidth(2) + kGap)) << "a new width lays out again";
  font_->setSize(1.0f);
}

// The scale is the viewport width over the design width, so 64 over 64 gives 1 and 128 over 64
// gives 2. Updating the font does not touch the block, whose line stays at 22 px until render
// notices the new scale and lays out again at 44.
TEST_F(TextBlockTest, AScreenScaleChangeIsNoticedAtTheNextRender) {
  auto* data = const_cast<FontData*>(font_->getData());
  data->designWidth = 64;
  font_->updateScreenScale({0, 0, 64, 48, 0, 1});
  const TextBlock::Rect rect{0, 0, 1000, 500};
  TextBlock block(font_, u"ab", TextStyle(), &rect);
  EXPECT_FLOAT_EQ(block.getLine(0)->width, wordWidth(2));
  font_->updateScreenScale({0, 0, 128, 96, 0, 1});
  EXPECT_FLOAT_EQ(block.getLine(0)->width, wordWidth(2));
  block.render();
  EXPECT_FLOAT_EQ(block.getLine(0)->width, 2 * wordWidth(2));
  data->designWidth = 0;
  font_->updateScreenScale({0, 0, 64, 48, 0, 1});
}

// Runs pass from the baker through the clip stage to the recorder. The block's own colour is set
// but never reaches the baked runs, which stay black. The last letter starts at 30 + 10 = 40 px,
// right on the clip's edge, and is still expected to arrive.
TEST_F(TextBlockTest, BakedGlyphsAreBlackTillTheChainColoursThem) {
  const TextBlock::Rect rect{0, 0, 40, 500};
  TextBlock block(font_, u"ab cd", TextStyle(), &rect);
  block.setColor(0xFF336699);
  EXPECT_EQ(block.getColor(), 0xFF336699u);
  RecordingRenderer out;
  FontClipRenderAffector clip(&out);
  clip.setClipRect(0, 0, 40, 500);
  block.getBaker().render(&clip);
  EXPECT_EQ(out.runs.size(), 4u);
  for (const GlyphRun& r : out.runs) EXPECT_EQ(r.colour, 0xFF000000u) << "baked black, coloured on replay";
  // The third run is the letter at index 3, as the space at index 2 baked nothing.
  EXPECT_EQ(out.runs[2].index, 3u) << "indices in the whole text";
}

// Without a font there is nothing to measure, so the block has no lines and rendering it must do
// no harm. Setting a font lays the kept text out at once, with no other call needed.
TEST_F(TextBlockTest, ABlockWithoutAFontLaysOutNothing) {
  const TextBlock::Rect rect{0, 0, 100, 100};
  TextBlock block(nullptr, u"ab", TextStyle(), &rect);
  EXPECT_EQ(block.getLineCount(), 0u);
  EXPECT_EQ(block.getTextWidth(), 0);
  block.render();
  block.setFont(font_);
  EXPECT_EQ(block.getLineCount(), 1u);
}

// The fixture's back buffer is 64 by 48. The normalised rectangle is divided by that size, so a
// full one ends at 1 on both axes.
TEST_F(TextBlockTest, WithoutARectangleTheBlockFillsTheBackBuffer) {
  TextBlock block(font_, u"ab", TextStyle(), nullptr);
  TextBlock::Rect r = block.getRect();
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 48);
  TextBlock::Rect n = block.getNormalizedRect();
  EXPECT_EQ(n.right, 1);
  EXPECT_EQ(n.bottom, 1);
}

// The block and the normalised rectangle are both taken inside the scene, while the 32 by 16
// viewport is in force. The pixel rectangle was fixed at construction, so it can be read after
// endScene.
TEST_F(TextBlockTest, WithABoundTargetTheBlockFillsItsViewport) {
  gfx::rhw::RenderTarget* target = gfx::rhw::createRenderTarget(32, 16, 0, 0, gfx::rhw::kTargetTexture);
  ASSERT_NE(target, nullptr);
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  rd.beginScene(target, nullptr);
  rd.setViewport({0, 0, 32, 16, 0, 1});
  TextBlock block(font_, u"ab", TextStyle(), nullptr);
  TextBlock::Rect n = block.getNormalizedRect();
  rd.endScene(0);
  EXPECT_EQ(block.getRect().right, 32);
  EXPECT_EQ(block.getRect().bottom, 16);
  EXPECT_EQ(n.right, 1);
  EXPECT_EQ(n.bottom, 1);
  // Destroy gives up the target's device resources and delete frees the object, so the order
  // cannot be swapped.
  target->destroy();
  delete target;
}

// Without the font library's pool no copy of the text can be made.
TEST(TextBlockWithoutStorageTest, KeepsTheSharedEmptyText) {
  const TextBlock::Rect rect{0, 0, 100, 100};
  TextBlock block(nullptr, u"ab", TextStyle(), &rect);
  EXPECT_EQ(block.getText()[0], 0);
  // A later setText has no pool either, so it too must leave the text empty.
  block.setText(u"cd");
  EXPECT_EQ(block.getText()[0], 0);
}

// Stops are distances added one after another, not positions: 2 and 3 repeating stand at 2, 5, 7,
// 10 and 12, so 11 moves to 12. The search starts from x plus the gap, so 8 with a gap of 1 also
// goes to 12. Past the last stop, or with no stops, that sum is the answer, as in 3 + 2 = 5. Stops
// of zero or less must return too, since a repeating walk over them would never advance.
TEST(TabStopTest, StopsWalkRepeatAndNeverLoopOnNonPositiveOnes) {
  struct Case {
    std::vector<float> stops;
    bool repeat;
    float gap, x, expected;
  } cases[] = {
      {{4}, true, 0, 10, 12},   {{4}, false, 0, 10, 10},  {{4}, false, 0, 3, 4},     {{2, 3}, true, 0, 11, 12},
      {{4}, true, 1, 8, 12},    {{0}, true, 0, 5, 5},     {{-1, 0.5f}, true, 0, 3, 3}, {{4}, true, 0, 1e9f, 1e9f},
      {{}, true, 2, 3, 5},
  };
  for (const Case& c : cases) {
    ParamArray tabs;
    ASSERT_TRUE(tabs.init(static_cast<std::uint32_t>(c.stops.size()), c.repeat, c.gap, c.stops.data()));
    EXPECT_FLOAT_EQ(tabs.nextStop(c.x, 1), c.expected) << c.x << " repeat " << c.repeat;
  }
  ParamArray a, b;
  // With null for the values the two slots still count as used, so the push that follows finds no
  // room and changes nothing.
  a.init(2, true, 0.5f, nullptr);
  a.push(3);
  EXPECT_EQ(a.count, 2u) << "full";
  b = a;
  EXPECT_TRUE(b == a);
  // Writing to the copy must leave the original alone. If the stops were shared, both would change
  // and still compare equal.
  b.stops[1] = 1;
  EXPECT_FALSE(b == a);
  TextStyle s, t;
  EXPECT_TRUE(s == t);
  // The tabs are part of a style's comparison, so styles that differ in nothing else are unequal.
  t.tabs = a;
  EXPECT_FALSE(s == t);
}

}  // namespace
}  // namespace font3
