/*
 * Tests the links that can stand between a font and the screen: a store that keeps glyphs for
 * later, and affectors that clip, move or recolour a glyph and hand it to the next renderer. Each
 * test puts a recorder at the end of the chain and compares what arrives with what was sent in.
 * The font library has to exist first, because the baker takes its storage from there; no HUD is
 * created, so the default renderer has nothing to draw into.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/font/font_library.h"
#include "gfx/font/font_renderers.h"
#include "gfx/tests/recording_render_device.h"

namespace font3 {
namespace {

// Keeps a copy of each run and the address it came from. The addresses serve only for comparison,
// since a record may be gone once render() returns.
class RecordingRenderer : public FontRenderer {
 public:
  void render(const GlyphRun& run) override {
    runs.push_back(run);
    addresses.push_back(&run);
  }
  std::vector<GlyphRun> runs;
  std::vector<const GlyphRun*> addresses;
};

// Corners go round from the top left with y downwards, the order a fan needs.
GlyphRun box(float left, float top, float right, float bottom, std::uint32_t index = 0,
             std::uint32_t colour = 0xFF123456) {
  GlyphRun run;
  run.corners[0] = {left, top, 0, 0};
  run.corners[1] = {right, top, 1, 0};
  run.corners[2] = {right, bottom, 1, 1};
  run.corners[3] = {left, bottom, 0, 1};
  run.cornerCount = 4;
  run.colour = colour;
  run.index = index;
  return run;
}

// The baker's storage comes from the font library's pool.
class FontRenderersTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(FontLibrary::create(1u << 20, false));
  }
  void TearDown() override {
    FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    RecordingRenderDeviceTest::TearDown();
  }
};

// Of the 15 glyphs offered the first ten stay and the rest are dropped without disturbing them.
TEST_F(FontRenderersTest, ABakerKeepsWhatItHasRoomForWithItsIndexOffset) {
  FontBaker baker;
  baker.reserve(10);
  EXPECT_EQ(baker.capacity, 10u);
  for (std::uint32_t i = 0; i < 15; ++i) baker.render(box(float(i), 0, float(i) + 1, 1, i));
  EXPECT_EQ(baker.count, 10u);
  RecordingRenderer out;
  baker.render(&out);
  ASSERT_EQ(out.runs.size(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(out.runs[i].index, i);

  baker.reserve(4);
  EXPECT_EQ(baker.count, 0u) << "a reserve empties the store";
  // Set after the reserve, because a reserve can put it back to 0. It is added as the glyph is
  // stored: 2 + 7 = 9.
  baker.indexOffset = 7;
  baker.render(box(0, 0, 1, 1, 2));
  ASSERT_EQ(baker.count, 1u);
  EXPECT_EQ(baker.runs[0].index, 9u);

  baker.reserve(-1);
  EXPECT_EQ(baker.capacity, 4u) << "a negative reserve keeps the storage";
  EXPECT_EQ(baker.indexOffset, 0);
  baker.reserve(0);
  EXPECT_EQ(baker.capacity, 0u);
  baker.render(box(0, 0, 1, 1));
  EXPECT_EQ(baker.count, 0u);
}

// A request the pool cannot meet leaves a capacity of 0, so render() has no room and drops the
// glyph. The baker is still usable, and a smaller reserve succeeds afterwards.
TEST_F(FontRenderersTest, ABakerWhoseStorageCannotBeHadDropsEveryGlyph) {
  FontBaker baker;
  baker.reserve(1 << 30);
  EXPECT_EQ(baker.capacity, 0u);
  baker.render(box(0, 0, 1, 1));
  EXPECT_EQ(baker.count, 0u);
  baker.reserve(3);
  EXPECT_EQ(baker.capacity, 3u);
}

TEST_F(FontRenderersTest, TheClipDropsOnlyGlyphsWhollyOutside) {
  RecordingRenderer out;
  FontClipRenderAffector clip(&out);
  // The arguments go right, bottom, left, top.
  clip.setClipRect(100, 80, 20, 10);
  EXPECT_EQ(clip.left, 20);
  EXPECT_EQ(clip.right, 100);
  EXPECT_EQ(clip.top, 10);
  EXPECT_EQ(clip.bottom, 80);
  // Edges are inclusive: a glyph that only touches the rectangle, with its right at 20 or its top
  // at 80, still passes.
  struct Case {
    GlyphRun run;
    bool passes;
  } cases[] = {
      {box(10, 20, 20, 30), true},          // right edge on the clip's left
      {box(10, 20, 19.999f, 30), false},    // a hair further left
      {box(95, 75, 120, 90), true},         // straddling the corner
      {box(100.001f, 20, 110, 30), false},  // beyond the right
      {box(30, 0, 40, 9.9f), false},        // above
      {box(30, 80, 40, 90), true},          // top on the bottom edge
  };
  for (const Case& c : cases) {
    out.runs.clear();
    clip.render(c.run);
    EXPECT_EQ(out.runs.size(), c.passes ? 1u : 0u) << c.run.corners[0].x << ", " << c.run.corners[0].y;
  }
  GlyphRun point = box(50, 50, 900, 900);
  point.cornerCount = 1;
  out.runs.clear();
  clip.render(point);
  EXPECT_EQ(out.runs.size(), 1u) << "one corner is a point inside";
}

TEST_F(FontRenderersTest, ATranslationMovesCopiesAndAZeroOneForwardsTheRecord) {
  RecordingRenderer out;
  FontTranslationRenderAffector move(&out);
  GlyphRun run = box(1, 2, 3, 4);
  move.render(run);
  ASSERT_EQ(out.addresses.size(), 1u);
  EXPECT_EQ(out.addresses[0], &run) << "no copy for a zero move";
  // Any move other than zero works on a copy, so the same run can be sent through again unchanged.
  move.dx = 10;
  move.dy = -1;
  move.render(run);
  ASSERT_EQ(out.runs.size(), 2u);
  EXPECT_NE(out.addresses[1], &run);
  EXPECT_EQ(out.runs[1].corners[0].x, 11);
  EXPECT_EQ(out.runs[1].corners[2].y, 3);
  EXPECT_EQ(out.runs[1].corners[2].u, 1) << "texture coordinates stay";
  EXPECT_EQ(run.corners[0].x, 1) << "the caller's record stays";
}

TEST_F(FontRenderersTest, TheRecolourGivesTheDefaultColourOutsideRanges) {
  RecordingRenderer out;
  FontCustomRecolorRenderAffector recolour(&out, 0xFF00FF00);
  // Without ranges the default replaces the colour each glyph brought along.
  for (std::uint32_t i = 0; i < 3; ++i) recolour.render(box(0, 0, 1, 1, i, 0xFF000000 + i));
  ASSERT_EQ(out.runs.size(), 3u);
  for (const GlyphRun& r : out.runs) EXPECT_EQ(r.colour, 0xFF00FF00u);

  // A range covers its start onwards, on the way in and on the way back.
  ASSERT_TRUE(recolour.addRange(2, 0xFFFF0000));
  ASSERT_TRUE(recolour.addRange(5, 0xFF0000FF));
  EXPECT_FALSE(recolour.addRange(4, 0xFFFFFFFF)) << "out of order";
  // Index 4 keeps the colour of the range from 2, so the refused range left no trace. The step
  // from 9 back to 1 and 2 checks that the lookup also works when indices fall, as when a text is
  // drawn again.
  const std::uint32_t indices[] = {0, 2, 4, 5, 9, 1, 2};
  const std::uint32_t colours[] = {0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF,
                                   0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  out.runs.clear();
  for (std::uint32_t i : indices) recolour.render(box(0, 0, 1, 1, i));
  ASSERT_EQ(out.runs.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out.runs[i].colour, colours[i]) << "index " << indices[i];
}

TEST_F(FontRenderersTest, ChainsWithoutANextRendererUseTheDefault) {
  FontClipRenderAffector clip(nullptr);
  EXPECT_EQ(clip.getNext(), defaultFontRenderer());
  // Without a HUD the default renderer draws nothing, and says nothing.
  clip.render(box(0, 0, 1, 1));
  FontBaker baker;
  baker.reserve(1);
  baker.render(box(0, 0, 1, 1));
  // A null target means the default renderer here too.
  baker.render(nullptr);
}

}  // namespace
}  // namespace font3
