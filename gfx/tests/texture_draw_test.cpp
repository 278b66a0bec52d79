/*
 * Creates small textures from known bytes, draws them over the whole back buffer and demands an
 * exact match with an image built from the expected colours. One helper draws a texture and reads
 * the result, and the other enlarges sixteen colours to the same size. Together they show that the
 * pixel layout given to the device is the one it samples.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/tex/device_texture.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx::tex {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

class TextureDrawTest : public gpu::testing::GpuTest {
 protected:
  // The texture's 4 x 4 texels drawn over the whole back buffer, 8 x 8 pixels each.
  Image drawn(win32::Texture& texture) {
    // Point filtering keeps neighbouring texels from blending, and the quad is white so that it
    // adds no tint. Both are needed for a comparison with no tolerance.
    useTextureProgram(texture.deviceTexture);
    device().setSamplerState(0, gpu::SAMP_MINFILTER, gpu::TEXF_POINT);
    device().setSamplerState(0, gpu::SAMP_MAGFILTER, gpu::TEXF_POINT);
    device().clear(gpu::CLEAR_TARGET, 0, 1.0f, 0);
    device().beginScene();
    drawQuad(-1, 1, 1, -1, 0xFFFFFFFF);
    device().endScene();
    return readBackBuffer();
  }
  // Blows each of the 16 colours up to an 8 by 8 square, in rows of four. Pixel (9, 17) lies in
  // column 1 of row 2 and takes colour 2 * 4 + 1 = 9.
  static Image texels(const std::uint32_t (&argb)[16]) {
    Image image(kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) image.at(x, y) = argb[y / 8 * 4 + x / 8];
    return image;
  }
};

TEST_F(TextureDrawTest, A8R8G8B8AndR5G6B5SampleBackTheirPixels) {
  std::uint32_t argb[16];
  std::uint16_t rgb565[16];
  // The channels here are all empty or all full, so they widen to 0 or 255 exactly and no rounding
  // can upset the match.
  constexpr std::uint16_t k565[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xFFE0, 0x07FF, 0xF81F};
  constexpr std::uint32_t k888[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                    0xFF000000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  std::uint32_t expected565[16];
  // The ramp's channels stay within a byte, the largest being 15 * 16 = 240 and 255. Stepping the
  // palette by 3 modulo 8 visits its eight colours twice and gives neighbouring texels different
  // ones.
  for (std::uint32_t i = 0; i < 16; ++i) {
    argb[i] = 0xFF000000 | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
    rgb565[i] = k565[(i * 3) % 8];
    expected565[i] = k888[(i * 3) % 8];
  }
  win32::Texture a(4, 4, "argb", gpu::FMT_A8R8G8B8, false, 1);
  ASSERT_TRUE(win32::createDeviceTexture(device(), a, argb, sizeof argb));
  EXPECT_TRUE(matches(drawn(a), texels(argb), 0));
  win32::Texture b(4, 4, "rgb565", gpu::FMT_R5G6B5, false, 1);
  ASSERT_TRUE(win32::createDeviceTexture(device(), b, rgb565, sizeof rgb565));
  EXPECT_TRUE(matches(drawn(b), texels(expected565), 0));
  device().release(a.deviceTexture);
  device().release(b.deviceTexture);
}

TEST_F(TextureDrawTest, ADxt1BlockIsDrawnCompressed) {
  // Colour 0 red above colour 1 blue (the four-colour mode); rows pick 0, 1, 0, 1.
  const std::uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x55};
  win32::Texture t(4, 4, "dxt1", gpu::FMT_DXT1, false, 1);
  ASSERT_TRUE(win32::createDeviceTexture(device(), t, block, sizeof block));
  std::uint32_t expected[16];
  // Rows 0 and 2 are red and rows 1 and 3 blue, matching the index bytes.
  for (std::uint32_t i = 0; i < 16; ++i) expected[i] = i / 4 % 2 ? 0xFF0000FF : 0xFFFF0000;
  EXPECT_TRUE(matches(drawn(t), texels(expected), 0));
  device().release(t.deviceTexture);
}

}  // namespace
}  // namespace gfx::tex
