/*
 * Draws the texture stub through the HUD renderer on a test device and compares the image read
 * back. One test checks pixel by pixel that a texture lands unscaled in the top-left corner; the
 * other checks that nothing is drawn without a record.
 */
#include "gfx/ts/texture_stub.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/effects/tests/effects_fixture.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace ts {
namespace {

using platform::gpu::testing::Image;

class TextureStubDrawTest : public gfx::testing::EffectsDrawTest {
 protected:
  TextureStubDrawTest() {
    // Larger than the 256 x 128 test texture both ways, so the image also shows that nothing is
    // drawn beyond its edges.
    width = 320;
    height = 192;
  }
  void SetUp() override {
    EffectsDrawTest::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  }
  void TearDown() override {
    stub_.reset();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    EffectsDrawTest::TearDown();
  }
  Image frame() {
    begin();
    stub_->draw();
    // Flushed before end(), so that whatever draw() has queued is in the image read back.
    gfx::FastHUDRenderer::get()->flush();
    end();
    return read();
  }

  std::unique_ptr<TextureStubImport> stub_ = nullptr;
};

// Every texel its own colour: x in red, y in green.
std::uint32_t texel(std::uint32_t x, std::uint32_t y) { return 0xFF000000 | x << 16 | y * 2 << 8 | 0x40; }

TEST_F(TextureStubDrawTest, ATextureCoversItsOwnSizeAtTheTopLeftUnscaled) {
  // At this size no two texels share a colour: x reaches 255 and y * 2 reaches 254, so each fits
  // its own byte.
  std::vector<std::uint32_t> pixels(256 * 128);
  for (std::uint32_t y = 0; y < 128; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) pixels[y * 256 + x] = texel(x, y);
  gfx::tex::Texture* texture = gfx::tex::DefaultTextures::get()->registry.createTexture(256, 128, pixels.data(), "stub");
  ASSERT_NE(texture, nullptr);
  stub_ = std::make_unique<TextureStubImport>();
  TextureStubData data;
  data.texture.setStatic(texture);
  stub_->data = &data;
  Image image = frame();
  std::uint32_t wrong = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t expected = x < 256 && y < 128 ? texel(x, y) : kClear;
      // Alpha is masked out of the comparison. Counting mismatches gives one failure instead of up
      // to 61440.
      wrong += (image.at(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF);
    }
  EXPECT_EQ(wrong, 0u);
  // The record is a local of this test, so the stub must drop its pointer before it goes out of
  // scope.
  stub_->data = nullptr;
}

TEST_F(TextureStubDrawTest, NoStubDrawsNothing) {
  stub_ = std::make_unique<TextureStubImport>();
  Image image = frame();
  EXPECT_EQ(image.at(0, 0), kClear);
  EXPECT_EQ(image.at(100, 100), kClear);
}

}  // namespace
}  // namespace ts
