/*
 * Draws rectangles, texts, marks, helper shapes and the statistics display into a 640 by 480 back
 * buffer and judges the pixels read back. The fixture starts the device, shaders, immediate
 * renderers, fonts and manager for each test and stops them in reverse. Tests pass a lambda to
 * frame, which clears to black, draws and returns the image; Ink then reduces it to a bounding box
 * and inked rows. A right edge of -1 means that nothing was drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/stats/stat_manager.h"
#include "gfx/debug/helper.h"
#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/ornd/manager.h"
#include "gfx/ornd/mark.h"
#include "gfx/ornd/rect.h"
#include "gfx/ornd/screen_draw.h"
#include "gfx/ornd/text.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/stats/text_mode_renderer.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace ornd {
namespace {

namespace gpu = platform::gpu;
using gfx::system::RenderDevice;
using gpu::testing::Image;

constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr std::uint32_t kGreen = 0xFF00FF00;

// The clear colour 0xFF000000 has full alpha, so only the colour bits tell ink from background.
bool lit(std::uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }

// The ink of an image: its bounding box and the rows that hold any.
struct Ink {
  explicit Ink(const Image& image, std::uint32_t x0 = 0, std::uint32_t x1 = kWidth) {
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        if (!lit(image.at(x, y))) continue;
        rows[y] = true;
        left = std::min(left, int(x)), right = std::max(right, int(x));
        top = std::min(top, int(y)), bottom = std::max(bottom, int(y));
      }
  }
  // Runs of inked rows, top to bottom.
  int bands() const {
    int n = 0;
    // A band starts at an inked row with none above it; y == 0 is tested first so that rows[-1] is
    // never read. Inked rows 3, 4 and 7 count as 2 bands.
    for (std::uint32_t y = 0; y < kHeight; ++y) n += rows[y] && (y == 0 || !rows[y - 1]);
    return n;
  }
  bool rows[kHeight] = {};
  // The box starts inside out, so that the first inked pixel sets all four sides. An image without
  // ink leaves right and bottom at -1.
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// Debug primitives, helper shapes and the statistics display on llvmpipe.
class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("debug draw test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(true));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    ASSERT_TRUE(Manager::create(Manager::kGamePoolSize));
  }

  // Runs even after a failed SetUp. The helper and the statistics manager are created only by the
  // tests that use them, but are destroyed here for all.
  void TearDown() override {
    debug::Helper::destroy();
    stats::StatManager::destroy();
    Manager::destroy();
    font3::FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }

  // Draws into the cleared back buffer and reads it back.
  template <typename Draw>
  Image frame(Draw draw) {
    rd().beginScene(rd().getBackBuffer(), nullptr);
    rd().clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    draw();
    // Batched HUD triangles have to reach the target before the scene ends. This is EXPECT because
    // the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(gfx::FastHUDRenderer::get()->flush(), gpu::OK);
    rd().endScene(0);
    // Read before present, while the back buffer still holds this frame.
    Image image = read();
    rd().present();
    return image;
  }

  Image read() { return gfx::testing::readBackBuffer(kWidth, kHeight); }

  // A camera at the origin looking along +z, with the target's aspect.
  gfx::Camera camera() {
    gfx::Camera c;
    c.setAspect(float(kWidth) / float(kHeight));
    return c;
  }
};

// A pixel is filled when its centre lies inside. The edges fall at 0.25 * 640 = 160 and 0.75 * 640
// = 480, so columns 160 to 479 are lit; likewise 120 and 360 give rows 120 to 359.
TEST_F(DebugDrawTest, ASolidRectFillsTheMiddleQuarter) {
  Rect* rect = createPrimitive<Rect>();
  rect->setPoints(0.25f, 0.25f, 0.75f, 0.75f);
  rect->setSolid(true);
  rect->setColor(kGreen);
  Image image = frame([&] { rect->draw(nullptr); });
  Ink ink(image);
  EXPECT_EQ(ink.left, 160);
  EXPECT_EQ(ink.right, 479);
  EXPECT_EQ(ink.top, 120);
  EXPECT_EQ(ink.bottom, 359);
  EXPECT_EQ(image.at(320, 240) & 0xFFFFFF, 0x00FF00u);
  deletePrimitive(rect);
}

TEST_F(DebugDrawTest, AnOutlineDrawsFourLinesAndNothingWithoutTheLineRenderer) {
  Rect rect;
  rect.setPoints(0.25f, 0.25f, 0.75f, 0.75f);
  rect.setColor(kGreen);
  Image image = frame([&] { rect.draw(nullptr); });
  Ink ink(image);
  // A line on a pixel boundary may light either neighbour, hence the margin of 1.
  EXPECT_NEAR(ink.left, 160, 1);
  EXPECT_NEAR(ink.right, 480, 1);
  EXPECT_NEAR(ink.top, 120, 1);
  EXPECT_NEAR(ink.bottom, 360, 1);
  EXPECT_FALSE(lit(image.at(320, 240))) << "not filled";
  // The middle of each edge: at x == 320 the edge is horizontal and the search moves in y,
  // otherwise it moves in x.
  for (auto [x, y] : {std::pair{320, 120}, {320, 360}, {160, 240}, {480, 240}}) {
    bool any = false;
    for (int d = -1; d <= 1; ++d) any |= lit(image.at(x + (x == 320 ? 0 : d), y + (x == 320 ? d : 0)));
    EXPECT_TRUE(any) << x << ", " << y;
  }
  gfx::LineRenderer::destroy();
  EXPECT_EQ(Ink(frame([&] { rect.draw(nullptr); })).right, -1);
}

TEST_F(DebugDrawTest, ATextWithALineFeedShowsTwoCentredLines) {
  Text* text = createPrimitive<Text>("HH\nHH");
  ASSERT_FALSE(text->isStatic());
  ASSERT_NE(text->getFont(), nullptr);
  EXPECT_EQ(text->getBlock().getLineCount(), 2u);
  Ink ink(frame([&] { text->draw(nullptr); }));
  EXPECT_EQ(ink.bands(), 2);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, kWidth / 2.0, 2);
  // The ink of an H need not sit in the middle of its line, so half a line height is allowed.
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, kHeight / 2.0, text->getFont()->getLineHeight() / 2);
  deletePrimitive(text);
}

TEST_F(DebugDrawTest, AFramedTextDrawsItsRectangle) {
  Text* text = createPrimitive<Text>("");
  text->setNormalizedRect(0.25f, 0.25f, 0.75f, 0.75f);
  text->setFrame(true);
  Ink ink(frame([&] { text->draw(nullptr); }));
  EXPECT_NEAR(ink.left, 160, 1);
  EXPECT_NEAR(ink.bottom, 360, 1);
  deletePrimitive(text);
}

TEST_F(DebugDrawTest, Utf8TextLaysOutAsItsUtf16Form) {
  Text* text = createPrimitive<Text>("\xC3\x84\xC3\x96\xD0\x96");
  EXPECT_EQ(std::u16string(text->getBlock().getText()), u"ÄÖЖ");
  Text* wide = createPrimitive<Text>("");
  wide->setTextW(u"ÄÖЖ");
  EXPECT_EQ(text->getBlock().getTextWidth(), wide->getBlock().getTextWidth());
  Image a = frame([&] { text->draw(nullptr); });
  Image b = frame([&] { wide->draw(nullptr); });
  EXPECT_EQ(std::memcmp(&a.at(0, 0), &b.at(0, 0), kWidth * kHeight * 4), 0);
  // Broken sequences become replacement characters, never reads past the text.
  text->setText("\xC3");
  EXPECT_EQ(std::u16string(text->getBlock().getText()), u"\uFFFD");
  // The three-byte sequence cut short gives one replacement character and z is kept; the four-byte
  // one becomes a surrogate pair, two UTF-16 units.
  text->setText("a\xE2\x82z\xF0\x9F\x98\x80");
  EXPECT_EQ(std::u16string(text->getBlock().getText()), u"a\uFFFDz\U0001F600");
  deletePrimitive(wide);
  deletePrimitive(text);
}

TEST_F(DebugDrawTest, ALongTextIsCutTo511Characters) {
  Text* text = createPrimitive<Text>(std::string(600, 'x').c_str());
  EXPECT_EQ(std::u16string(text->getBlock().getText()), std::u16string(511, u'x'));
  deletePrimitive(text);
}

TEST_F(DebugDrawTest, AnUnknownFontKeepsTheCurrentOne) {
  Text* text = createPrimitive<Text>("x");
  font3::Font* font = text->getFont();
  text->setFont("NoSuchFont");
  EXPECT_EQ(text->getFont(), font);
  EXPECT_TRUE(text->hasDefaultFont());
  deletePrimitive(text);
}

TEST_F(DebugDrawTest, AMarkDrawsItsLinesOneLineHeightApart) {
  Mark* mark = createPrimitive<Mark>();
  mark->setText("%s\n%s\n%s", "H", "H", "H");
  // Straight ahead of the camera, so the point projects to the centre, (320, 240).
  mark->setPosition({0, 0, 10, 1});
  mark->setColor(kGreen);
  ASSERT_EQ(mark->getLineCount(), 3u);
  gfx::Camera view = camera();
  Image image = frame([&] { mark->draw(&view); });
  Ink ink(image);
  EXPECT_EQ(ink.bands(), 3);
  const float line = mark->getFont()->getLineHeight();
  // The first line stands on the projected point; the next ones a line height lower each.
  std::uint32_t bandEnds[3] = {}, n = 0;
  for (std::uint32_t y = 1; y < kHeight && n < 3; ++y)
    if (ink.rows[y - 1] && !ink.rows[y]) bandEnds[n++] = y;
  ASSERT_EQ(n, 3u);
  EXPECT_LE(bandEnds[0], 241u);
  EXPECT_GE(bandEnds[0], 240 - line / 2);
  EXPECT_NEAR(bandEnds[1] - bandEnds[0], line, 1);
  EXPECT_NEAR(bandEnds[2] - bandEnds[1], line, 1);
  EXPECT_GE(ink.left, 320);
  deletePrimitive(mark);
}

TEST_F(DebugDrawTest, AMarkKeepsAtMost32Lines) {
  Mark* mark = createPrimitive<Mark>();
  mark->setText("%s", std::string(40, '\n').c_str());
  EXPECT_EQ(mark->getLineCount(), Mark::kMaxLines);
  mark->setText("%s", "");
  EXPECT_EQ(mark->getText(), nullptr);
  mark->setText("%s", std::string(600, 'm').c_str());
  EXPECT_EQ(std::strlen(mark->getText()), 511u);
  deletePrimitive(mark);
}

TEST_F(DebugDrawTest, TheDefaultSetIsDrawnOverTheFrameAtItsEnd) {
  ASSERT_TRUE(ornp::createEndFrameCollection());
  // SetUp made its manager before there was an end-frame collection, so it is replaced by one
  // created while the collection exists.
  Manager::destroy();
  ASSERT_TRUE(Manager::create(Manager::kGamePoolSize));
  Rect* rect = createPrimitive<Rect>();
  rect->setPoints(0.25f, 0.25f, 0.75f, 0.75f);
  rect->setSolid(true);
  Manager::get()->getDefaultSet()->add(rect);
  rd().beginScene(rd().getBackBuffer(), nullptr);
  rd().clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  rd().endScene(0);
  // The scene has ended by now, so the drawing has to open its own over the cleared picture.
  ornp::getEndFrameCollection()->EndFrame();
  Image image = read();
  rd().present();
  EXPECT_TRUE(lit(image.at(320, 240)));
  EXPECT_FALSE(lit(image.at(10, 10)));
  deletePrimitive(rect);
  // The manager goes before the collection that calls it at the end of a frame; TearDown's own
  // destroy then comes second.
  Manager::destroy();
  ornp::destroyEndFrameCollection();
}

TEST_F(DebugDrawTest, TheHelperDrawsALineWhereTheCameraProjectsItThenEmpties) {
  ASSERT_TRUE(debug::Helper::create());
  debug::Helper::addLine({-1, 0, 10}, {1, 0, 10}, kGreen, 0);
  debug::Helper::addBox({{-1, -1, 20}, {1, 1, 22}}, kGreen, 0, 0);
  debug::Helper::addVolume({2, {}}, kGreen, 0, 0);  // an undefined payload is skipped
  gfx::Camera view = camera();
  const math::Vector4 left = view.projectToScreen({-1, 0, 10, 1}, kWidth, kHeight);
  Image image = frame([&] { debug::Helper::get()->render(view); });
  EXPECT_EQ(debug::Helper::get()->count(), 0u);
  bool any = false;
  for (int d = -1; d <= 1; ++d) any |= lit(image.at(320, 240 + d));
  EXPECT_TRUE(any);
  EXPECT_FALSE(lit(image.at(320, 200)));
  // The line ends where its end projects.
  const int outward = left.x < kWidth / 2 ? -4 : 4, inward = -outward;
  EXPECT_FALSE(lit(image.at(std::uint32_t(int(left.x) + outward), 240)));
  any = false;
  for (int d = -1; d <= 1; ++d) any |= lit(image.at(std::uint32_t(int(left.x) + inward), 240 + d));
  EXPECT_TRUE(any);
}

TEST_F(DebugDrawTest, TheHelperDrawsTextsWithinTheirDistance) {
  ASSERT_TRUE(debug::Helper::create());
  // The text is 10 away from the camera: a limit of 20 shows it, the limit of 5 below hides it.
  // The one behind the camera is within its limit of 50 and still must not show. The second frame
  // also checks that the first text was not kept.
  debug::Helper::addText("near", kGreen, 20, {0, 0, 10});
  gfx::Camera view = camera();
  EXPECT_GT(Ink(frame([&] { debug::Helper::get()->render(view); })).right, 320);
  debug::Helper::addText("far", kGreen, 5, {0, 0, 10});
  debug::Helper::addText("behind", kGreen, 50, {0, 0, -10});
  EXPECT_EQ(Ink(frame([&] { debug::Helper::get()->render(view); })).right, -1);
  EXPECT_GT(debug::Helper::getTextWidth("abc"), 0.0f);
  EXPECT_NEAR(debug::Helper::getTextHeight("abc") * kHeight, font3::FontLibrary::get()->defaultFont()->getLineHeight(),
              1e-3);
}

// Shows a fixed value.
class FixedStat : public stats::Stat {
 public:
  FixedStat() : Stat("speed", "%d", stats::kCurrent) {}
  void reset() override {}
  void sample() override {}
  // The title column gets the title, the current column 7, and any other column a dash.
  void format(char* out, std::size_t capacity, std::uint32_t column) const override {
    std::snprintf(out, capacity, "%s", column == stats::kTitle ? title() : column == stats::kCurrent ? "7" : "-");
  }
};

TEST_F(DebugDrawTest, TheStatisticsDisplayShowsItsBorderInYellowAndTablesInRed) {
  ASSERT_TRUE(stats::StatManager::create());
  ASSERT_TRUE(stats::StatManager::get()->addStat(new FixedStat, "Cars"));
  Image image = frame([&] { EXPECT_TRUE(stats::drawTextMode(*stats::StatManager::get())); });
  // The cells as the display sizes them.
  font3::Font* font = font3::FontLibrary::get()->createDefaultFont();
  // Metrics at size 1 are scaled so that 90 columns and 40 rows both fit the target; the smaller
  // ratio wins.
  font->setSize(1.0f);
  const float scale = std::min(kWidth / (font->getMaxWidth() * 90), kHeight / (font->getLineHeight() * 40));
  const float cw = font->getMaxWidth() * scale, ch = font->getLineHeight() * scale, ascent = font->getAscent() * scale;
  font3::FontLibrary::get()->releaseFont(font);
  // Counts matching pixels in a range of cells of one row. Row r has its baseline at (1 + r) * ch
  // and column c starts at (5 + c) * cw. Column 89 would end 95 cells from the left, while the
  // target may hold only 90, so x is also kept below kWidth.
  auto count = [&](int row, int firstColumn, int lastColumn, auto test) {
    int n = 0;
    for (int y = int((1 + row) * ch - ascent); y <= int((1 + row) * ch); ++y)
      for (int x = int((5 + firstColumn) * cw); x < int((5 + lastColumn + 1) * cw) && x < int(kWidth); ++x)
        n += test(image.at(x, y));
    return n;
  };
  auto yellow = [](std::uint32_t p) { return (p >> 16 & 0xFF) > 100 && (p >> 8 & 0xFF) > 100 && (p & 0xFF) < 40; };
  auto red = [](std::uint32_t p) { return (p >> 16 & 0xFF) > 100 && (p >> 8 & 0xFF) < 40 && (p & 0xFF) < 40; };
  EXPECT_GT(count(0, 0, 89, yellow), 90) << "the top border";
  EXPECT_GT(count(2, 0, 89, yellow), 90) << "the border under the heads";
  EXPECT_EQ(count(0, 0, 89, red), 0);
  EXPECT_GT(count(3, 1, 4, red), 10) << "the table name";
  EXPECT_EQ(count(3, 6, 89, red), 0);
  EXPECT_GT(count(5, 0, 89, yellow), 90) << "the closing border";
  // The borders span the table's cells as far as the target shows them.
  for (int row : {0, 2, 5}) EXPECT_GT(count(row, 75, 84, yellow), 9) << "row " << row;
}

TEST_F(DebugDrawTest, WithoutADefaultFontTheDisplayDrawsNothing) {
  ASSERT_TRUE(stats::StatManager::create());
  Manager::destroy();
  font3::FontLibrary::destroy();
  ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, false));
  // Starts true, so that the check fails if the display is never asked to draw.
  bool drawn = true;
  EXPECT_EQ(Ink(frame([&] { drawn = stats::drawTextMode(*stats::StatManager::get()); })).right, -1);
  EXPECT_FALSE(drawn);
}

}  // namespace
}  // namespace ornd
