// Names in the 3D view on llvmpipe: the default font through the polygon
// renderer, screen-aligned and upright facing the camera, against a stored
// reference and the projected anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/tests/stb_decoder.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "scene/hdl_import.h"
#include "vehicle/poly_text_renderer.h"

namespace {

namespace gpu = platform::gpu;
using gfx::system::RenderDevice;
using gpu::testing::Image;

// The test expectations below are pixel distances on this 128 by 64 target, so changing its size
// means a new stored reference and new tolerances.
constexpr std::uint32_t kWidth = 128, kHeight = 64;
constexpr std::uint32_t kClear = 0xFF000000;
const math::Vector4 kAnchor = {0, 2, 0, 0};

// Bounds of the drawn pixels, both ends inclusive. The edges start inside out, so the first inked
// pixel sets all four. An empty box still gives a centreX of (128 - 1 + 1) / 2 = 64, the middle of
// the screen, so test empty() before trusting a position.
struct Box {
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  int inked = 0, white = 0, tinted = 0;
  bool empty() const { return inked == 0; }
  // The + 1 covers the width of the last pixel: ink from column 60 to 67 is centred on 64.
  float centreX() const { return (static_cast<float>(left) + static_cast<float>(right) + 1) * 0.5f; }
};

// Counts every pixel that is not black, ignoring alpha. Equal channels make a grey, counted as
// white only at full 0xFF; unequal ones count as tinted. A partly covered white edge therefore
// adds to inked alone.
Box inkOf(const Image& image) {
  Box b;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint32_t p = image.at(x, y) & 0xFFFFFF;
      if (p == 0) continue;
      ++b.inked;
      int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, bl = p & 0xFF;
      if (r == g && g == bl) {
        if (r == 0xFF) ++b.white;
      } else {
        ++b.tinted;
      }
      b.left = std::min(b.left, static_cast<int>(x));
      b.right = std::max(b.right, static_cast<int>(x));
      b.top = std::min(b.top, static_cast<int>(y));
      b.bottom = std::max(b.bottom, static_cast<int>(y));
    }
  return b;
}

class PolyTextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT inside a helper leaves only that helper, so each call is wrapped to stop SetUp as
    // well. TearDown undoes these steps in reverse order.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("names test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    font_ = font3::FontLibrary::get()->createDefaultFont();
    ASSERT_NE(font_, nullptr);
    camera.setAspect(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.setNearPlane(0.1f);
    circle(0.0f);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp failed, perhaps before the library existed. The font
    // goes back before its library is destroyed.
    if (font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font_);
    font3::FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  // The camera 8 m from the anchor, level with it, at the angle about it.
  void circle(float angle) {
    camera.setPosition({kAnchor.x + 8.0f * std::sin(angle), kAnchor.y, kAnchor.z - 8.0f * std::cos(angle), 0});
    camera.lookAt(kAnchor, {0, 1, 0, 0});
  }

  // Renders one frame holding only the text, on black, at scale 1.5. The pixels are read back
  // before present, while the back buffer still holds the frame.
  Image draw(const math::Vector4& at, bool screenAligned, const char* text = "AB") {
    RenderDevice& rd = *RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    rd.clear(gpu::CLEAR_TARGET, kClear, 1.0f, 0);
    game::PolyTextRenderer names(camera);
    names.drawText(font_, at, text, 1.5f, 0xFFFFFFFF, screenAligned);
    rd.endScene(0);
    Image image = gfx::testing::readBackBuffer(kWidth, kHeight);
    rd.present();
    return image;
  }

  // Writes a PNG only when VEL_SAVE_FRAMES names a folder. Alpha is forced to opaque in a copy, so
  // the image under test keeps its own values.
  static void save(const Image& image, const char* name) {
    const char* folder = std::getenv("VEL_SAVE_FRAMES");
    if (!folder || !*folder) return;
    Image opaque = image;
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000;
    EXPECT_TRUE(gpu::testing::writePng(std::string(folder) + "/" + name + ".png", opaque));
  }

  font3::Font* font_ = nullptr;
  gfx::Camera camera;
};

TEST_F(PolyTextDrawTest, ANameRendersWhiteCentredOnItsProjectedAnchor) {
  float size = font_->getSize();
  Image image = draw(kAnchor, true);
  save(image, "name_screen_aligned");
  EXPECT_EQ(font_->getSize(), size) << "the font's scale comes back";
  Box ink = inkOf(image);
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(ink.tinted, 0) << "white on black: only greys";
  EXPECT_GT(ink.white, 10);
  // The camera looks straight at the anchor, which therefore projects to the middle of the view,
  // about (64, 32). Screen y grows downwards, so ink above the baseline has the smaller y.
  math::Vector4 p = camera.projectToScreen(kAnchor, kWidth, kHeight);
  EXPECT_NEAR(ink.centreX(), p.x, 2.0f);
  // The baseline runs through the anchor: the capitals stand on it, within their cells' margin.
  EXPECT_LT(static_cast<float>(ink.bottom), p.y);
  EXPECT_GT(static_cast<float>(ink.bottom), p.y - font_->getAscent() * 1.5f * 0.5f);

  gpu::testing::Image reference;
  ASSERT_TRUE(gfx::testing::readPng(std::string(POLY_TEXT_DATA) + "/name_screen_aligned.png", &reference));
  EXPECT_TRUE(gpu::testing::colourMatches(image, reference, 8));

  // Off the middle of the screen, still centred on its anchor.
  math::Vector4 aside = {kAnchor.x - 2.0f, kAnchor.y + 0.5f, kAnchor.z, 0};
  // The shift is sideways and up but not in depth, so the text must follow its anchor across the
  // screen without a change of distance.
  Box moved = inkOf(draw(aside, true));
  math::Vector4 q = camera.projectToScreen(aside, kWidth, kHeight);
  EXPECT_NEAR(moved.centreX(), q.x, 2.0f);
}

TEST_F(PolyTextDrawTest, FacingTheCameraTheNameStaysUprightAsTheCameraCircles) {
  // The angles go well past a quarter turn: at 2.2 the camera stands near x = 6.5, z = 4.7, on the
  // far side, where text fixed in the world would show its back.
  for (float angle : {0.0f, 0.9f, 2.2f, 3.5f, 5.0f}) {
    SCOPED_TRACE(angle);
    circle(angle);
    // Level with the camera, upright and facing it, it shows as the flat one does.
    Image facing = draw(kAnchor, false);
    Image flat = draw(kAnchor, true);
    Box a = inkOf(facing), b = inkOf(flat);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.tinted, 0);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
    // Matching bounds alone would accept mirrored letters, so the pixels are compared too, with a
    // wide tolerance for edges that rasterise differently.
    EXPECT_TRUE(gpu::testing::colourMatches(facing, flat, 96)) << "the same glyphs, in the same order";
  }
  // From above the upright name is foreshortened, not laid flat on the screen.
  camera.setPosition({0, 8, -6, 0});
  // Six metres above and six behind the anchor, the view slopes down at 45 degrees, which shrinks
  // an upright name to about 0.7 of its height. The screen-aligned one keeps its full height.
  camera.lookAt(kAnchor, {0, 1, 0, 0});
  Box above = inkOf(draw(kAnchor, false)), flat = inkOf(draw(kAnchor, true));
  ASSERT_FALSE(above.empty());
  EXPECT_LT(above.bottom - above.top, flat.bottom - flat.top);
  EXPECT_NEAR(above.right - above.left, flat.right - flat.left, 5) << "as wide, but for the perspective";
}

// With the camera at z = -8 looking along +z, the first point lies 8 m behind it on the view axis.
// Dividing by a negative depth would still put it at mid-screen, so it has to be rejected by its
// sign. The second is 40 m aside at a depth of 8 m, about 79 degrees off the axis. An empty string
// must leave the frame black as well.
TEST_F(PolyTextDrawTest, NothingIsDrawnBehindTheCameraOrOutsideTheView) {
  math::Vector4 behind = {kAnchor.x, kAnchor.y, kAnchor.z - 16.0f, 0};
  math::Vector4 outside = {kAnchor.x + 40.0f, kAnchor.y, kAnchor.z, 0};
  for (bool aligned : {true, false}) {
    EXPECT_TRUE(inkOf(draw(behind, aligned)).empty());
    EXPECT_TRUE(inkOf(draw(outside, aligned)).empty());
  }
  EXPECT_TRUE(inkOf(draw(kAnchor, true, "")).empty());
}

}  // namespace
