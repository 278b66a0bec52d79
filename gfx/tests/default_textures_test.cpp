/*
 * Runs the default textures and their registry against a recording GPU device, which logs calls as
 * text and can be scripted to refuse one. The fixture creates the shared DefaultTextures object on
 * that device before a test and destroys it afterwards. Textures that a test leaves in the
 * registry go with it, which the final count of live resources checks. Registry counts therefore
 * start at two, the white and the black texture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace gfx::tex {
namespace {

namespace gpu = platform::gpu;

class DefaultTexturesTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(DefaultTextures::create());
  }
  // The order matters: the defaults must be gone before the resources are counted, and the count
  // needs the recording device, which the base fixture takes down last.
  void TearDown() override {
    DefaultTextures::destroy();
    EXPECT_EQ(fake().liveResources(), live_);
    RecordingRenderDeviceTest::TearDown();
  }
  DefaultTextures& defaults() { return *DefaultTextures::get(); }
};

TEST_F(DefaultTexturesTest, TheDefaultsAreOnePixelWhiteAndBlack) {
  ASSERT_NE(defaults().white, nullptr);
  ASSERT_NE(defaults().black, nullptr);
  EXPECT_STREQ(defaults().white->name, "whiteTex");
  EXPECT_STREQ(defaults().black->name, "blackTex");
  EXPECT_EQ(defaults().white->width, 1);
  EXPECT_TRUE(getDeviceTexture(defaults().black));
  EXPECT_EQ(defaults().registry.count(), 2u);
}

TEST_F(DefaultTexturesTest, ARunTimeTextureKeepsItsOwnName) {
  std::string name = "x";
  const std::uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
  fake().clearCalls();
  win32::Texture* t = defaults().registry.createTexture(3, 2, pixels, name.c_str());
  ASSERT_NE(t, nullptr);
  // The caller's string changes after creation, so the next check passes only if the texture holds
  // its own copy of the name.
  name = "changed";
  EXPECT_STREQ(t->name, "x");
  EXPECT_EQ(fake().calls()[0], "createTexture(3, 2, 1, 0x0, 21, 1)");
  // The last number is the row length in bytes: 3 pixels of 4 bytes are 12.
  EXPECT_EQ(fake().calls()[1], "loadLevel(" + std::to_string(t->deviceTexture.value) + ", 0, 0, 12)");
}

TEST_F(DefaultTexturesTest, TheRegistryGrowsAndDestroysInAnyOrder) {
  std::vector<win32::Texture*> made;
  for (int i = 0; i < 200; ++i) {
    win32::Texture* t = defaults().createFilledTexture(2, 2, 0xFF102030, ("t" + std::to_string(i)).c_str());
    ASSERT_NE(t, nullptr);
    made.push_back(t);
  }
  EXPECT_EQ(defaults().registry.count(), 202u);
  EXPECT_TRUE(defaults().destroyTexture(made[0]));
  // A second destroy of the same pointer answers false and leaves the count alone: 202 less two
  // real removals gives the 200 below.
  EXPECT_FALSE(defaults().destroyTexture(made[0]));
  EXPECT_TRUE(defaults().destroyTexture(made[199]));
  EXPECT_STREQ(made[150]->name, "t150");
  EXPECT_EQ(defaults().registry.count(), 200u);
}

TEST_F(DefaultTexturesTest, RefusedTexturesAreNotRegistered) {
  const std::uint32_t pixel = 0;
  EXPECT_EQ(defaults().registry.createTexture(0, 1, &pixel, "zero"), nullptr);
  EXPECT_EQ(defaults().registry.createTexture(1, 1, nullptr, "none"), nullptr);
  EXPECT_EQ(defaults().createFilledTexture(70000, 1, 0, "wide"), nullptr);
  fake().script("createTexture", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(defaults().registry.createTexture(1, 1, &pixel, "refused"), nullptr);
  // Here the device texture is already made when its load fails, so it has to be released again;
  // the live count in TearDown would show a leak.
  fake().script("loadLevel", gpu::ERR_INVALIDCALL);
  EXPECT_EQ(defaults().registry.createTexture(1, 1, &pixel, "unloaded"), nullptr);
  EXPECT_EQ(defaults().registry.count(), 2u);
}

}  // namespace
}  // namespace gfx::tex
