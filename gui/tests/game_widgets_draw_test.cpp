// The colour bars and the nitro gauge drawn on llvmpipe, each frame compared
// whole with the one worked out on the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "datamng/data_management.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_table.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/tests/temp_dir.h"
#include "gfx/effects/tests/effects_fixture.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/material/material.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/widget_proto.h"
#include "math/types/hsl.h"

namespace {

using namespace widget::gui;
using platform::gpu::testing::Image;
using platform::gpu::testing::colourMatches;

char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

std::uint32_t channel(std::uint32_t argb, int shift) { return argb >> shift & 0xFF; }

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t out = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const float c = static_cast<float>(channel(a, shift)) +
                    (static_cast<float>(channel(b, shift)) - static_cast<float>(channel(a, shift))) * t;
    out |= static_cast<std::uint32_t>(c + 0.5f) << shift;
  }
  return out;
}

// Half the design space: a design pixel is half a pixel here.
class GameWidgetsDrawTest : public gfx::testing::EffectsDrawTest {
 protected:
  GameWidgetsDrawTest() {
    width = 640;
    height = 360;
  }
  void SetUp() override {
    EffectsDrawTest::SetUp();
    proto_.className = copy("QLabel");
  }
  Image drawn(Widget& widget) {
    begin();
    widget.draw();
    EXPECT_EQ(gfx::FastHUDRenderer::get()->flush(), platform::gpu::OK);
    end();
    return read();
  }
  Image cleared() const { return Image(width, height, kClear); }

  WidgetProto proto_;
};

// Design (40, 400, 600, 100): pixels 20 .. 320 across, and 150 .. 200 down,
// since a bar rises from its top edge.
constexpr std::uint32_t kBarLeft = 20, kBarWidth = 300, kBarTop = 150, kBarBottom = 200;

Image expectedBar(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& stops) {
  Image image(width, height, 0xFF000000);
  const float segment = static_cast<float>(kBarWidth) / static_cast<float>(stops.size() - 1);
  for (std::uint32_t x = kBarLeft; x < kBarLeft + kBarWidth; ++x) {
    const float at = (static_cast<float>(x - kBarLeft) + 0.5f) / segment;
    const std::uint32_t i = std::min(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(stops.size() - 2));
    const std::uint32_t colour = mix(stops[i], stops[i + 1], at - static_cast<float>(i));
    for (std::uint32_t y = kBarTop; y < kBarBottom; ++y) image.at(x, y) = colour;
  }
  return image;
}

TEST_F(GameWidgetsDrawTest, EachBarShowsItsStopsAcrossItsSegments) {
  float r, g, b;
  const std::uint32_t green = math::hslToArgb(1.0f / 3.0f, 1.0f, 0.5f, &r, &g, &b);
  struct Case {
    std::int32_t mode;
    float hue;
    std::vector<std::uint32_t> stops;
  } cases[] = {
      {HslBarWidget::kHue, 0.6f,
       {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000}},
      {HslBarWidget::kSaturation, 1.0f / 3.0f, {0xFF202020, green}},
      // Whatever the hue.
      {HslBarWidget::kLightness, 0.6f, {0xFF000000, 0xFFFFFFFF}},
  };
  proto_.geometry = {40, 400, 600, 100};
  for (const Case& c : cases) {
    HslBarWidget bar(&proto_, c.mode);
    bar.setColorHSL(c.hue, 0.25f, 0.9f);
    Image image = drawn(bar);
    EXPECT_TRUE(colourMatches(image, expectedBar(width, height, c.stops), 2)) << "mode " << c.mode;
    // The stops themselves at the segment boundaries: the first and last
    // columns of each segment.
    const std::uint32_t segment = kBarWidth / static_cast<std::uint32_t>(c.stops.size() - 1);
    for (std::uint32_t i = 0; i < c.stops.size(); ++i) {
      const std::uint32_t x = std::min(kBarLeft + i * segment, kBarLeft + kBarWidth - 1);
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>(channel(image.at(x, kBarTop + 10), shift)),
                    static_cast<int>(channel(c.stops[i], shift)), 6)
            << "mode " << c.mode << " stop " << i;
    }
  }
}

TEST_F(GameWidgetsDrawTest, ABarOfAnotherModeOrHiddenDrawsNothing) {
  proto_.geometry = {40, 400, 600, 100};
  HslBarWidget other(&proto_, 3);
  EXPECT_TRUE(colourMatches(drawn(other), cleared(), 0));
  HslBarWidget hidden(&proto_, HslBarWidget::kHue);
  hidden.setVisible(false);
  EXPECT_TRUE(colourMatches(drawn(hidden), cleared(), 0));
}

// A gauge texture whose upper half (v below 0.5) is dark red and lower half
// dark green, served by the name table; the file tree is an empty folder.
class NitroDrawTest : public GameWidgetsDrawTest {
 protected:
  static constexpr std::uint32_t kUpper = 0xFF400000, kLower = 0xFF004000;
  static constexpr std::uint32_t kRows = 64;

  void SetUp() override {
    GameWidgetsDrawTest::SetUp();
    ASSERT_TRUE(fs::async::MountTable::create());
    ASSERT_TRUE(fs::async::MountTable::get()->mount(
        fs::async::win32::createWin32PathDriver(2, folder_.path().c_str(), false), "/"));
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    std::vector<std::uint32_t> pixels(4 * kRows);
    for (std::uint32_t y = 0; y < kRows; ++y)
      std::fill_n(pixels.begin() + 4 * y, 4, y < kRows / 2 ? kUpper : kLower);
    texture_ = gfx::tex::DefaultTextures::get()->registry.createTexture(4, kRows, pixels.data(), "nitro");
    ASSERT_NE(texture_, nullptr);
    gfx::tex::Texture* base = texture_;
    ASSERT_TRUE(datamng::ExtPointerTable::registerStatic("textures/nitro", base, sizeof *texture_,
                                                         mem::PoolRef(datamng::getDoNothingPool())));
    // (0.25, 0.2) to (0.5, 0.8): pixels 160 .. 320 across, 72 .. 288 down.
    proto_.name = copy("NitroAdditionalWidget");
    proto_.geometry.x1Scr = 0.25f;
    proto_.geometry.y1Scr = 0.2f;
    proto_.geometry.x2Scr = 0.5f;
    proto_.geometry.y2Scr = 0.8f;
  }
  void TearDown() override {
    datamng::shutdown();
    fs::async::MountTable::destroy();
    GameWidgetsDrawTest::TearDown();
  }
  void name(const char* texture) { ASSERT_TRUE(proto_.addProperty(new PropertyString("textureName", texture))); }

  // The texture's two halves between the rows, `first` the half at the top;
  // the rows where filtering blends them (the middle and the edges) are left out.
  Image expected(std::uint32_t top, std::uint32_t bottom, std::uint32_t first, std::uint32_t second,
                 std::vector<bool>& skip) const {
    Image image = cleared();
    skip.assign(width * height, false);
    const std::uint32_t middle = (top + bottom) / 2;
    for (std::uint32_t y = top; y < bottom; ++y)
      for (std::uint32_t x = 160; x < 320; ++x) {
        image.at(x, y) = y < middle ? first : second;
        const bool blended = y < top + 2 || y + 2 >= bottom || (y + 3 >= middle && y < middle + 3);
        skip[y * width + x] = blended;
      }
    return image;
  }

  TempDir folder_;
  gfx::tex::win32::Texture* texture_ = nullptr;
};

// 0x80 alpha halves each pass; the two passes add up to the texture's colour.
TEST_F(NitroDrawTest, LevelsAQuarterToThreeQuartersFillTheMiddleHalfTwiceAdded) {
  name("textures/nitro");
  NitroAdditionalWidget gauge(&proto_);
  ASSERT_TRUE(gauge.texture().isResolved());
  gauge.setColor(0x80FFFFFF);
  gauge.setLowLevel(0.25f);
  gauge.setHighLevel(0.75f);
  std::vector<bool> skip;
  // v runs from the low level's edge (row 234) up to the high level's (row 126).
  Image want = expected(126, 234, kLower, kUpper, skip);
  EXPECT_TRUE(colourMatches(drawn(gauge), want, 2, &skip));
  // The HUD's own blend word is back.
  EXPECT_EQ(gfx::FastHUDRenderer::get()->getMaterial()->getPassState(0, gfx::Material::kBlendWord), 0xC40621u);
}

TEST_F(NitroDrawTest, ALowLevelAboveTheHighOneDrawsUpsideDown) {
  name("textures/nitro");
  NitroAdditionalWidget gauge(&proto_);
  gauge.setColor(0x80FFFFFF);
  gauge.setLowLevel(0.75f);
  gauge.setHighLevel(0.25f);
  std::vector<bool> skip;
  Image want = expected(126, 234, kUpper, kLower, skip);
  EXPECT_TRUE(colourMatches(drawn(gauge), want, 2, &skip));
}

TEST_F(NitroDrawTest, AMissingTextureDrawsNothingEveryFrame) {
  name("textures/no_such_texture");
  NitroAdditionalWidget gauge(&proto_);
  EXPECT_FALSE(gauge.texture().isResolved());
  EXPECT_TRUE(colourMatches(drawn(gauge), cleared(), 0));
  EXPECT_TRUE(colourMatches(drawn(gauge), cleared(), 0));
  proto_.clearReadLists();
  NitroAdditionalWidget without(&proto_);
  EXPECT_TRUE(without.texture().isEmpty());
  EXPECT_TRUE(colourMatches(drawn(without), cleared(), 0));
}

}  // namespace
