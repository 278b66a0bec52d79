// The screen fader, the minimap and the car colouring drawn on llvmpipe
// through SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "datamng/ext_pointer_data.h"
#include "datamng/tests/datamng_fixture.h"
#include "game/hud/minimap_import.h"
#include "game/render/pictogram.h"
#include "game/render/render_settings.h"
#include "game/render/screen_fader.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kWidth = 64, kHeight = 48;

// The shift binds tighter than the mask, so this moves the channel down first and then cuts it to
// 8 bits.
int channel(std::uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }

class RenderDrawTest : public datamngtest::DatamngTest {
 protected:
  void SetUp() override {
    DatamngTest::SetUp();
    // A fatal assertion inside a helper only leaves that helper, so each start is wrapped to stop
    // SetUp as well. The shaders need the device and the renderers need the shaders, and TearDown
    // goes the other way round.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("game render test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
  }
  void TearDown() override {
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
    DatamngTest::TearDown();
  }
  gfx::system::RenderDevice& rd() { return *gfx::system::RenderDevice::get(); }

  void begin(std::uint32_t clear) {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, clear, 1.0f, 0);
  }
  Image end() {
    rd().endScene(0);
    // Read before present, because the back buffer's contents need not survive it.
    Image image = gfx::testing::readBackBuffer(kWidth, kHeight);
    rd().present();
    return image;
  }
};

TEST_F(RenderDrawTest, AFaderValueOfAFifthOverWhiteLeavesAFifthOfTheLight) {
  game::ScreenFader fader;
  fader.value = 0.2f;
  fader.mode = 0;
  begin(0xFFFFFFFF);
  fader.render(0);
  Image image = end();
  // Two opposite corners and a point inside show that the fader covers the whole target and not
  // just its middle.
  for (auto [x, y] : {std::pair{0u, 0u}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 3}}) {
    std::uint32_t p = image.at(x, y);
    // White is 255, and a fifth of it is 51. The loop covers the three colour channels and leaves
    // out alpha, with one step of tolerance for rounding.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(p, shift), 51, 1) << x << "," << y << std::hex << " " << p;
  }
}

TEST_F(RenderDrawTest, TheFaderDrawsOnlyItsOwnModeAndNeverWhenClear) {
  struct Case {
    const char* name;
    std::int32_t mode;
    float value;
    std::int32_t layer;
  };
  // Each case has one reason not to draw. The first asks for the fader's own layer but is fully
  // clear, the second is half dark but on another layer, and the third is on its own layer with a
  // value just over the limit.
  const Case cases[] = {
      {"mode 5 after fadeIn: the value stays clear", 5, 1.0f, 5},
      {"another layer", 0, 0.5f, 1},
      {"above 0.999", 1, 0.9995f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::ScreenFader fader;
    fader.fadeIn(c.mode);
    fader.update(0.5f);
    // Set after fadeIn and update, which would otherwise leave their own value here.
    fader.value = c.value;
    begin(0xFFFFFFFF);
    fader.render(c.layer);
    Image image = end();
    EXPECT_EQ(image.at(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFFFFFFu);
  }
}

TEST_F(RenderDrawTest, TheMinimapsQuadsLandWhereItsCentresAndSizesPutThem) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(hud::MinimapImport::create());
  hud::MinimapData data;
  data.Width = 0.5f;
  data.Height = 0.5f;
  data.CenterX = 0.5f;
  data.CenterY = 0.5f;
  data.MarkerSizeX = 0.125f;
  data.MarkerSizeY = 0.125f;
  data.localSizeX = 0.5f;
  data.localSizeY = 0.5f;
  // Shifts the map's quad but not the markers: the map's centre becomes 0.5 + 0.0625 = 0.5625,
  // while the markers stay spread around 0.5.
  data.localCenterX = 0.0625f;
  data.localCenterY = 0.0f;
  hud::MinimapImport& minimap = *hud::MinimapImport::get();
  minimap.data = &data;
  // Marker positions run from 0 to 1 across the minimap's area, which is 0.5 wide around 0.5. So 0
  // lands at 0.25 and 1 at 0.75.
  minimap.addMarker(0.0f, 0.0f, 0);  // centre (0.25, 0.25)
  minimap.addMarker(1.0f, 0.0f, 2);  // centre (0.75, 0.25)
  minimap.addMarker(1.0f, 1.0f, 3);  // not drawn
  begin(0xFF000000);
  minimap.render();
  Image image = end();

  // Pixel rectangles [x0, x1) x [y0, y1) of a quad of size (w, h) at centre (cx, cy).
  struct Quad {
    const char* name;
    float cx, cy, w, h;
    bool drawn;
  };
  // The expected places as fractions of the screen. The map's size is its local size times the
  // area's, 0.5 * 0.5 = 0.25, which gives pixels 28 to 44 in x and 18 to 30 in y.
  const Quad quads[] = {
      {"map", 0.5625f, 0.5f, 0.25f, 0.25f, true},
      {"kind 0", 0.25f, 0.25f, 0.125f, 0.125f, true},
      {"kind 2", 0.75f, 0.25f, 0.125f, 0.125f, true},
      {"kind 3", 0.75f, 0.75f, 0.125f, 0.125f, false},
  };
  // The scene was cleared to black, so a white pixel can only come from a quad.
  auto lit = [&](int x, int y) { return (image.at(x, y) & 0xFFFFFF) == 0xFFFFFF; };
  for (const Quad& q : quads) {
    SCOPED_TRACE(q.name);
    const int x0 = static_cast<int>(q.cx * kWidth - q.w * kWidth / 2), x1 = static_cast<int>(q.cx * kWidth + q.w * kWidth / 2);
    const int y0 = static_cast<int>(q.cy * kHeight - q.h * kHeight / 2),
              y1 = static_cast<int>(q.cy * kHeight + q.h * kHeight / 2);
    // The first and last pixel inside must be lit and their neighbours outside dark, so a quad
    // that is off by a single pixel fails. For the kind that is not drawn, all of them must be
    // dark.
    EXPECT_EQ(lit(x0, y0), q.drawn) << x0 << "," << y0;
    EXPECT_EQ(lit(x1 - 1, y1 - 1), q.drawn) << x1 - 1 << "," << y1 - 1;
    EXPECT_FALSE(lit(x0 - 1, y0)) << x0 - 1 << "," << y0;
    EXPECT_FALSE(lit(x1, y1 - 1)) << x1 << "," << y1 - 1;
    EXPECT_FALSE(lit(x0, y0 - 1)) << x0 << "," << y0 - 1;
    EXPECT_FALSE(lit(x1 - 1, y1)) << x1 - 1 << "," << y1;
  }
  // The data is a local of this test, so the minimap lets go of it before it ends.
  minimap.data = nullptr;
  hud::MinimapImport::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

TEST_F(RenderDrawTest, ColouringTwiceUnderOnePictureNameKeepsTheNewerPictureAndRetiresTheOlderName) {
  game::PictureWorkspace workspace;
  ASSERT_TRUE(game::Pictogram::create(&workspace));
  game::Pictogram& pictogram = *game::Pictogram::get();
  ASSERT_TRUE(pictogram.setFileNames("car", "car_upper", "menu_car"));
  pictogram.setLayerColor(0, 0.0f, 1.0f, 0.5f);

  ASSERT_TRUE(pictogram.colorize());
  ASSERT_EQ(pictogram.pictures().size(), 1u);
  gfx::tex::Texture* first = pictogram.pictures()[0].target->getTextureObject();
  // The generated name carries the counter's new value, 1 for the first picture, and looking it up
  // gives that picture's texture.
  EXPECT_EQ(datamng::ExtPointerData("ReplacedTextureName___1").get(), first);

  // The file names are unchanged, so this run must replace the entry and not add a second one,
  // although its generated name is new.
  ASSERT_TRUE(pictogram.colorize());
  ASSERT_EQ(pictogram.pictures().size(), 1u) << "one entry a picture name";
  EXPECT_STREQ(pictogram.pictures()[0].name, "Textures/menu_car.tex");
  EXPECT_STREQ(pictogram.pictures()[0].generatedName, "ReplacedTextureName___2");
  gfx::tex::Texture* second = pictogram.pictures()[0].target->getTextureObject();
  // The finished target now belongs to the entry in the picture list, and the workspace no longer
  // holds it.
  EXPECT_EQ(workspace.colourTarget, nullptr);
  EXPECT_EQ(workspace.pictureCounter, 2);
  EXPECT_EQ(datamng::ExtPointerData("ReplacedTextureName___1").get(), nullptr) << "the retired name hands out nothing";
  EXPECT_EQ(datamng::ExtPointerData("ReplacedTextureName___2").get(), second);
  // The picture's own path leads to the newest texture too, so users of that path need not know
  // the generated name.
  EXPECT_EQ(datamng::ExtPointerData("Textures/menu_car.tex").get(), second);

  pictogram.releasePictures();
  EXPECT_TRUE(pictogram.pictures().empty());
  // Releasing the pictures also withdraws their names, so a later lookup cannot reach a texture
  // that is gone.
  EXPECT_EQ(datamng::ExtPointerData("ReplacedTextureName___2").get(), nullptr);
  game::Pictogram::destroy();
}

}  // namespace
