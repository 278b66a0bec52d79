// Which cars are named, on llvmpipe: two cars of the vehicle fixture with
// DejaVu Sans baked as the name font, the player's own and a computer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/scene/camera.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/texture_item_importer.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "tools/fontbake/fontbake.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;
namespace gpu = platform::gpu;
using gfx::system::RenderDevice;
using gpu::testing::Image;

constexpr std::uint32_t kWidth = 160, kHeight = 90;

// Starts as an empty span: left lies beyond any column and right before the first, so the first
// lit pixel sets both through min and max. With a count of 0 the columns mean nothing, so test the
// count before using centreX.
struct Ink {
  int left = 1 << 30, right = -1, count = 0;
  // The 1 takes in the full width of the last column: columns 70 to 89 give (70 + 89 + 1) / 2 =
  // 80, the middle of a 160 pixel image.
  float centreX() const { return (static_cast<float>(left) + static_cast<float>(right) + 1) * 0.5f; }
};

// The mask drops the top byte, so the opaque black that draw() clears to, 0xFF000000, counts as
// empty, while even a faint glyph edge counts as ink.
Ink inkOf(const Image& image) {
  Ink ink;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (image.at(x, y) & 0xFFFFFF) {
        ++ink.count;
        ink.left = std::min(ink.left, static_cast<int>(x));
        ink.right = std::max(ink.right, static_cast<int>(x));
      }
  return ink;
}

class VehicleNamesTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside a helper leaves only that helper, so each call is wrapped to stop
    // the set-up here as well.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("car names test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    VehicleSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    // The name font, baked from DejaVu Sans under the name the cars ask for.
    tools::fontbake::Options options;
    options.fontPath = DEJAVU_SANS;
    options.name = game::Vehicle::kNameFont;
    options.pixelSize = 16;
    tools::fontbake::Baked baked;
    tools::fontbake::Output out;
    std::string error;
    ASSERT_TRUE(tools::fontbake::bake(options, &baked, &error)) << error;
    ASSERT_TRUE(tools::fontbake::writeFont(baked, options, "fonts/name.tex", &out, &error)) << error;
    // The scene and its pixels must both be on disk before loadOwn, the pixels under the same path
    // that was handed to writeFont.
    dir.write("name.sbf", std::string(out.scene.begin(), out.scene.end()));
    dir.write("fonts/name.tex", std::string(out.pixels.begin(), out.pixels.end()));
    ASSERT_EQ(loadOwn("name.sbf"), 0);
    writeCars("cars.sbf", {car("player"), car("rival")});
    ASSERT_EQ(loadOwn("cars.sbf"), 0);
    ASSERT_EQ(importer().count(), 2u);
    player = carAt(0);
    rival = carAt(1);
    rival->setController(new TestController(rival, game::ports::kAiController));
    ASSERT_TRUE(player->isLocalPlayer());
    ASSERT_FALSE(rival->isLocalPlayer());
    ASSERT_NE(rival->nameFont(false), nullptr) << "the baked font is the name font";
    player->setNickName("Me");
    rival->setNickName("Rival");
    // Both cars can share one spot because draw() renders the name of a single car.
    player->setTransform(at(0, 1, 0), false, true, true);
    rival->setTransform(at(0, 1, 0), false, true, true);
    camera.setAspect(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.setNearPlane(0.1f);
    camera.setPosition({0, 2.5f, -9, 0});
    camera.lookAt({0, 2, 0, 0}, {0, 1, 0, 0});
  }
  // Takes things down in the reverse order of SetUp, with the loaders emptied while the font
  // library and the texture importer still exist.
  void TearDown() override {
    loaders.clear();
    font3::FontLibrary::destroy();
    gfx::tex::TextureItemImporter::destroy();
    VehicleSceneTest::TearDown();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  // No rotation, with the translation in the fourth row.
  static math::Matrix44 at(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
  }

  // Only the name is drawn on the cleared buffer, so all ink in the image comes from it. The
  // pixels are read before present(), after which the back buffer's content can't be relied on.
  Image draw(game::Vehicle* car) {
    RenderDevice& rd = *RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    rd.clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    car->renderPlayerName(camera);
    rd.endScene(0);
    Image image = gfx::testing::readBackBuffer(kWidth, kHeight);
    rd.present();
    return image;
  }

  game::Vehicle* player = nullptr;
  game::Vehicle* rival = nullptr;
  gfx::Camera camera;
};

TEST_F(VehicleNamesTest, AnotherCarsNameStandsCentredOverItsChassis) {
  Ink ink = inkOf(draw(rival));
  // Guards the centre check below, since an image without ink would give a meaningless centre.
  ASSERT_GT(ink.count, 20);
  pp::Vector4 lo, hi;
  rival->chassis()->shape()->getAabb(rival->chassis()->transform(), lo, hi);
  // The middle of the chassis box in x and z, 0.2 above its top.
  math::Vector4 anchor = {(lo.x + hi.x) * 0.5f, hi.y + 0.2f, (lo.z + hi.z) * 0.5f, 0};
  math::Vector4 p = camera.projectToScreen(anchor, kWidth, kHeight);
  EXPECT_NEAR(ink.centreX(), p.x, 2.0f);
}

TEST_F(VehicleNamesTest, TheLocalCarANamelessCarAndAHiddenCarAreNotNamed) {
  EXPECT_EQ(inkOf(draw(player)).count, 0) << "the local player's own car";
  rival->setNickName("");
  EXPECT_EQ(inkOf(draw(rival)).count, 0) << "no name";
  // The name is put back so that hiding is the only thing left to keep it from being drawn.
  rival->setNickName("Rival");
  rival->hide(0.0f);
  EXPECT_EQ(inkOf(draw(rival)).count, 0) << "hidden";
}

}  // namespace
