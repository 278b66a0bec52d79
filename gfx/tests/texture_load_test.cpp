/*
 * Checks the size arithmetic for texture levels and then how a texture record becomes a device
 * texture. The first tests call the layout functions directly with no device. The others use a
 * recording device and compare the creation and upload calls with expected strings, or count live
 * resources to see that a refused or failed creation leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/device_texture.h"
#include "gfx/tex/level_layout.h"
#include "gfx/tex/texture.h"

namespace gfx::tex {
namespace {

namespace gpu = platform::gpu;

// Compressed formats are measured in 4 by 4 blocks, rounded up, of 8 bytes for DXT1 and 16 for
// DXT3 and DXT5. A 6 by 10 DXT1 level has 2 by 3 blocks, so the pitch is 16 and the size 48. Level
// sides halve and stop at 1, even for level 40, where a plain 32-bit shift would be undefined. The
// 65535 square case needs more than 32 bits for its size.
TEST(LevelLayoutTest, LevelsAreSizedPerFormat) {
  const struct {
    gpu::Format format;
    std::uint32_t width, height, level, pitch;
    std::uint64_t size;
  } cases[] = {
      {gpu::FMT_DXT1, 8, 8, 0, 16, 32},  {gpu::FMT_DXT1, 8, 8, 1, 8, 8},   {gpu::FMT_DXT1, 8, 8, 2, 8, 8},
      {gpu::FMT_DXT1, 8, 8, 3, 8, 8},    {gpu::FMT_DXT5, 8, 8, 0, 32, 64}, {gpu::FMT_DXT3, 5, 3, 0, 32, 32},
      {gpu::FMT_DXT1, 6, 10, 0, 16, 48}, {gpu::FMT_A8R8G8B8, 5, 3, 0, 20, 60},
      {gpu::FMT_A8R8G8B8, 5, 3, 1, 8, 8}, {gpu::FMT_A8R8G8B8, 5, 3, 9, 4, 4},
      {gpu::FMT_R5G6B5, 7, 2, 0, 14, 28}, {gpu::FMT_R5G6B5, 7, 2, 40, 2, 2},
      {gpu::FMT_A8R8G8B8, 65535, 65535, 0, 262140, 65535ull * 262140},
  };
  for (const auto& c : cases) {
    LevelLayout layout{};
    ASSERT_TRUE(levelLayout(c.format, c.width, c.height, c.level, &layout)) << c.format;
    EXPECT_EQ(layout.pitch, c.pitch) << c.format << " " << c.width << "x" << c.height << " level " << c.level;
    EXPECT_EQ(layout.size, c.size) << c.format << " " << c.width << "x" << c.height << " level " << c.level;
  }
  LevelLayout layout;
  // A format outside the handled ones is refused, even one with 32-bit pixels like A8R8G8B8.
  EXPECT_FALSE(levelLayout(gpu::FMT_X8R8G8B8, 4, 4, 0, &layout));
  EXPECT_FALSE(levelLayout(gpu::FMT_UNKNOWN, 4, 4, 0, &layout));
}

TEST(LevelLayoutTest, TheDataHoldsEveryLevelOfEveryFace) {
  std::uint64_t size = 0;
  // The four DXT1 levels take 32 + 8 + 8 + 8 = 56 bytes, as the 4, 2 and 1 px levels still fill a
  // whole block.
  ASSERT_TRUE(pixelDataSize(gpu::FMT_DXT1, 8, 8, 4, false, &size));
  EXPECT_EQ(size, 56u);
  ASSERT_TRUE(pixelDataSize(gpu::FMT_A8R8G8B8, 4, 4, 3, true, &size));
  EXPECT_EQ(size, 6u * (64 + 16 + 4));
  // A count of zero levels is valid and needs no data, which differs from an unknown format, where
  // the call returns false.
  ASSERT_TRUE(pixelDataSize(gpu::FMT_R5G6B5, 4, 2, 0, false, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(pixelDataSize(gpu::FMT_A8, 4, 4, 1, false, &size));
}

class DeviceTextureTest : public testing::RecordingRenderDeviceTest {
 protected:
  // Picks out the calls that name a texture, plain or cube, and the level uploads, so that other
  // device traffic does not disturb the exact comparisons.
  std::vector<std::string> textureCalls() {
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.find("Texture(") != std::string::npos || c.rfind("loadLevel", 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(DeviceTextureTest, LevelsLoadFromThePixelDataInOrder) {
  win32::Texture texture(8, 8, "t", gpu::FMT_DXT1, false, 4);
  std::vector<std::uint8_t> pixels(56);
  ASSERT_TRUE(win32::createDeviceTexture(fake(), texture, pixels.data(), pixels.size()));
  ASSERT_TRUE(texture.deviceTexture);
  // The handle is known only once the texture exists, so the expected strings are built after the
  // call.
  std::string h = std::to_string(texture.deviceTexture.value);
  const std::vector<std::string> expected = {
      "createTexture(8, 8, 4, 0x0, " + std::to_string(gpu::FMT_DXT1) + ", 1)",
      "loadLevel(" + h + ", 0, 0, 16)", "loadLevel(" + h + ", 0, 1, 8)",
      "loadLevel(" + h + ", 0, 2, 8)",  "loadLevel(" + h + ", 0, 3, 8)"};
  EXPECT_EQ(textureCalls(), expected);
  fake().release(texture.deviceTexture);
  // The texture is released by hand first, so that the live count can return to the fixture's
  // starting value.
  EXPECT_EQ(fake().liveResources(), live_);
}

TEST_F(DeviceTextureTest, CubeFacesLoadInFaceOrder) {
  win32::Texture texture(4, 4, "cube", gpu::FMT_A8R8G8B8, true, 2);
  std::vector<std::uint8_t> pixels(6 * (64 + 16));
  ASSERT_TRUE(win32::createDeviceTexture(fake(), texture, pixels.data(), pixels.size()));
  std::vector<std::string> calls = textureCalls();
  // One creation and two levels for each of six faces make 13 calls. A face's uploads therefore
  // sit at 1 + 2 * face and the place after it.
  ASSERT_EQ(calls.size(), 13u);
  EXPECT_EQ(calls[0], "createCubeTexture(4, 2, 0x0, 21, 1)");
  std::string h = std::to_string(texture.deviceTexture.value);
  for (std::uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(calls[1 + face * 2], "loadLevel(" + h + ", " + std::to_string(face) + ", 0, 16)");
    EXPECT_EQ(calls[2 + face * 2], "loadLevel(" + h + ", " + std::to_string(face) + ", 1, 8)");
  }
  fake().release(texture.deviceTexture);
}

// Zero levels leaves the chain's length to the device, which makes 16, 8, 4, 2 and 1, five in all.
// No data is needed, so a null pointer with size 0 is accepted.
TEST_F(DeviceTextureTest, ALevelCountOfZeroMakesTheChainAndLoadsNothing) {
  win32::Texture texture(16, 16, "chain", gpu::FMT_R5G6B5, false, 0);
  ASSERT_TRUE(win32::createDeviceTexture(fake(), texture, nullptr, 0));
  EXPECT_EQ(textureCalls(), std::vector<std::string>{"createTexture(16, 16, 0, 0x0, 23, 1)"});
  EXPECT_EQ(fake().getLevelCount(texture.deviceTexture), 5u);
  fake().release(texture.deviceTexture);
}

// Several cases miss by the smallest step: 55 bytes where 56 are needed, 63 for 64, five cube
// faces for six. Others supply enough bytes, so that something else must refuse them: the 4 by 8
// cube has its full 6 * 128. Zero height comes with zero levels, which need no data, so the size
// check alone would let it through. A side of 65535 has at most 16 levels, one fewer than the 17
// asked for.
TEST_F(DeviceTextureTest, MalformedRecordsAreRefusedAndLeaveNothing) {
  const struct {
    const char* what;
    std::uint16_t width, height;
    gpu::Format format;
    bool cube;
    std::uint8_t levels;
    std::size_t bytes;
  } cases[] = {
      {"levels past the data", 8, 8, gpu::FMT_DXT1, false, 4, 55},
      {"one level past the data", 4, 4, gpu::FMT_A8R8G8B8, false, 1, 63},
      {"a cube past the data", 4, 4, gpu::FMT_A8R8G8B8, true, 1, 5 * 64},
      {"an unknown format", 4, 4, gpu::FMT_A8, false, 1, 1024},
      {"an unknown four-character code", 4, 4, static_cast<gpu::Format>(gpu::fourCC('D', 'X', 'T', '2')), false, 1, 1024},
      {"zero width", 0, 4, gpu::FMT_A8R8G8B8, false, 1, 1024},
      {"zero height", 4, 0, gpu::FMT_A8R8G8B8, false, 0, 1024},
      {"a cube that is not square", 4, 8, gpu::FMT_A8R8G8B8, true, 1, 6 * 128},
      {"a long chain of a huge texture", 65535, 65535, gpu::FMT_A8R8G8B8, false, 17, 1024},
  };
  for (const auto& c : cases) {
    win32::Texture texture(c.width, c.height, c.what, c.format, c.cube, c.levels);
    std::vector<std::uint8_t> pixels(c.bytes);
    // The log is cleared per case, so the empty check below proves that this record was turned
    // down before any texture call.
    fake().clearCalls();
    EXPECT_FALSE(win32::createDeviceTexture(fake(), texture, pixels.data(), pixels.size())) << c.what;
    EXPECT_FALSE(texture.deviceTexture) << c.what;
    EXPECT_TRUE(textureCalls().empty()) << c.what;
  }
  EXPECT_EQ(fake().liveResources(), live_);
}

// The first failure comes at creation, when there is nothing to undo. The second comes during the
// upload, when the device texture already exists, so the function has to release it and leave the
// handle empty.
TEST_F(DeviceTextureTest, ADeviceRefusalLeavesNoTexture) {
  win32::Texture texture(4, 4, "t", gpu::FMT_A8R8G8B8, false, 1);
  std::vector<std::uint8_t> pixels(64);
  fake().script("createTexture", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(win32::createDeviceTexture(fake(), texture, pixels.data(), pixels.size()));
  fake().script("loadLevel", gpu::ERR_INVALIDCALL);
  EXPECT_FALSE(win32::createDeviceTexture(fake(), texture, pixels.data(), pixels.size()));
  EXPECT_FALSE(texture.deviceTexture);
  EXPECT_EQ(fake().liveResources(), live_);
}

}  // namespace
}  // namespace gfx::tex
