/*
 * Checks converted pictures by drawing them: a picture is converted, written as a scene file and a
 * pixel file, loaded through the scene importer, drawn on the fixture's device and read back for
 * comparison with pixels known beforehand. `imported` covers the way through the files and `drawn`
 * the way through the device. The looping tests share one mounted folder, so each case uses its
 * own file name and drops the loaded scene before the next. A device texture is drawn only while
 * the scene that loaded it is still held.
 */
#include <gtest/gtest.h>

#include <squish.h>

#include <string>
#include <vector>

#include "gfx/tex/device_texture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "texture_scene.h"

namespace {

namespace gpu = platform::gpu;
using gfx::tex::win32::Texture;
using gpu::testing::Image;
using texconvtest::testPicture;
using texconvtest::TextureScene;
using tools::texconv::Converted;
using tools::texconv::Picture;

class TexconvDrawTest : public gpu::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Needs the device, so the base class sets up first; TearDown goes the opposite way and drops
    // the scene while the device still exists.
    scene = std::make_unique<TextureScene>(&device());
  }
  void TearDown() override {
    scene.reset();
    // The setting lives outside the fixture and a failed ASSERT can leave a test early, so it is
    // put back here and not at the end of the test that changes it.
    gfx::tex::win32::setForceBlockDecode(false);
    GpuTest::TearDown();
  }

  // The texture drawn over a kWidth x kHeight target texel for texel, alpha kept.
  Image drawn(gpu::TextureHandle texture) {
    gpu::TextureHandle target;
    gpu::SurfaceHandle surface;
    makeTargetTexture(kWidth, kHeight, &target, &surface);
    device().setRenderTarget(0, surface);
    useTextureProgram(texture);
    // Point sampling gives each target pixel one texel unblended, which exact comparison needs.
    device().setSamplerState(0, gpu::SAMP_MINFILTER, gpu::TEXF_POINT);
    device().setSamplerState(0, gpu::SAMP_MAGFILTER, gpu::TEXF_POINT);
    device().clear(gpu::CLEAR_TARGET, 0, 1.0f, 0);
    device().beginScene();
    drawQuad(-1, 1, 1, -1, 0xFFFFFFFF);
    device().endScene();
    Image image = read(surface);
    // The target leaves slot 0 before its surface and texture are released. getBackBuffer hands
    // out a reference of its own, hence the release of `back` too.
    gpu::SurfaceHandle back;
    device().getBackBuffer(&back);
    device().setRenderTarget(0, back);
    device().release(back);
    device().release(surface);
    device().release(target);
    return image;
  }

  // Through texconv's files and the scene loader; the record, or null.
  Texture* imported(const Converted& c, const std::string& name) {
    // A failed ASSERT inside write() ends only write(), so the load below still runs. Callers
    // therefore test the returned record for null before using it.
    scene->write(c, name);
    EXPECT_EQ(scene->load(name), 0) << scene->reports.text();
    return scene->texture();
  }

  static Image fromRgba(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
    Image image(width, height);
    // Bytes in R, G, B, A order become one 0xAARRGGBB value: 10, 20, 30, 255 gives 0xFF0A141E.
    // Alpha and red are widened to unsigned first, as a shift by 24 could overflow a signed int.
    for (std::uint32_t i = 0; i < width * height; ++i, rgba += 4)
      image.pixels[i] = std::uint32_t{rgba[3]} << 24 | std::uint32_t{rgba[0]} << 16 | rgba[1] << 8 | rgba[2];
    return image;
  }

  // Starts the device over as after a driver reset, the managed textures kept by the layer.
  void loseAndReset() {
    // The order follows the Direct3D 9 protocol: present reports the loss, the cooperative level
    // then says that a reset is possible, and only then is reset called.
    device().provokeContextLoss();
    ASSERT_EQ(device().present(), gpu::ERR_DEVICELOST);
    ASSERT_EQ(device().testCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
    ASSERT_EQ(device().reset(parameters()), gpu::OK);
  }

  std::unique_ptr<TextureScene> scene;
};

TEST_F(TexconvDrawTest, APngThroughTexconvSamplesBackAsItsPixelsAlsoAfterALoss) {
  // The 5-6-5 picture holds only colours that format keeps exactly.
  Picture rgb565 = testPicture(kWidth, kHeight, 7);
  for (std::size_t i = 0; i < rgb565.rgba.size(); i += 4) {
    // Keeps the top bits and refills the low ones from the top of the kept value, as widening 5 or
    // 6 bits to 8 does. For v = 183 and 5 bits, k is 22 and the result 176 | 5 = 181; for 6 bits,
    // k is 45 and the result 180 | 2 = 182. Expanding such a result again gives the same value.
    auto expand = [](std::uint8_t v, int bits) {
      int k = v >> (8 - bits);
      return static_cast<std::uint8_t>(k << (8 - bits) | k >> (2 * bits - 8));
    };
    rgb565.rgba[i] = expand(rgb565.rgba[i], 5);
    rgb565.rgba[i + 1] = expand(rgb565.rgba[i + 1], 6);
    rgb565.rgba[i + 2] = expand(rgb565.rgba[i + 2], 5);
    rgb565.rgba[i + 3] = 255;
  }
  const struct {
    const char* name;
    gpu::Format format;
    Picture picture;
  } cases[] = {
      {"argb.tex", gpu::FMT_A8R8G8B8, testPicture(kWidth, kHeight, 3)},
      {"rgb565.tex", gpu::FMT_R5G6B5, rgb565},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image png = fromRgba(kWidth, kHeight, c.picture.rgba.data());
    ASSERT_TRUE(gpu::testing::writePng(scene->dir / (std::string(c.name) + ".png"), png));
    Picture read;
    std::string error;
    ASSERT_TRUE(tools::texconv::loadPicture(scene->dir / (std::string(c.name) + ".png"), &read, &error)) << error;
    tools::texconv::Options options;
    options.format = c.format;
    Converted converted;
    ASSERT_TRUE(tools::texconv::convert({read}, options, &converted, &error)) << error;
    // Six levels make a full chain when the longer side is 32 to 63 pixels, for example 32, 16, 8,
    // 4, 2, 1.
    EXPECT_EQ(converted.levels, 6u);
    Texture* t = imported(converted, c.name);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->deviceTexture);
    EXPECT_TRUE(matches(drawn(t->deviceTexture), png, 0));
    loseAndReset();
    // The same handle is drawn again with no new import, so the pixels must have survived the
    // reset.
    EXPECT_TRUE(matches(drawn(t->deviceTexture), png, 0));
    scene->scene.reset();
  }
}

TEST_F(TexconvDrawTest, BlockFormatsDrawAsSquishDecodesThemCompressedOrDecoded) {
  ASSERT_TRUE(device().caps().blockCompression);
  // Smooth enough to compress well, with alpha that varies.
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8),
                                   static_cast<std::uint8_t>((x + y) * 4), static_cast<std::uint8_t>(255 - x * 4)});
  const struct {
    gpu::Format format;
    int flags;
  } formats[] = {{gpu::FMT_DXT1, squish::kDxt1}, {gpu::FMT_DXT3, squish::kDxt3}, {gpu::FMT_DXT5, squish::kDxt5}};
  int n = 0;
  for (bool decode : {false, true}) {
    // Set before the import because the device texture is made during loading; the format check
    // below shows which path was taken.
    gfx::tex::win32::setForceBlockDecode(decode);
    for (const auto& f : formats) {
      SCOPED_TRACE(std::to_string(f.format) + (decode ? " decoded" : " compressed"));
      tools::texconv::Options options;
      options.format = f.format;
      options.mips = false;
      Converted c;
      std::string error;
      ASSERT_TRUE(tools::texconv::convert({p}, options, &c, &error)) << error;
      std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
      // The expected picture is decoded on the CPU straight from the converter's blocks, so it
      // depends on neither the files nor the device.
      squish::DecompressImage(rgba.data(), kWidth, kHeight, c.pixels.data(), f.flags);
      Texture* t = imported(c, "dxt" + std::to_string(n++) + ".tex");
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(t->deviceTexture);
      gpu::SurfaceDesc desc{};
      ASSERT_EQ(device().getLevelDesc(t->deviceTexture, 0, &desc), gpu::OK);
      EXPECT_EQ(desc.format, decode ? gpu::FMT_A8R8G8B8 : f.format);
      // Decoders may round interpolated block colours differently, so 2 is passed here where the
      // uncompressed test passes 0.
      EXPECT_TRUE(matches(drawn(t->deviceTexture), fromRgba(kWidth, kHeight, rgba.data()), 2));
      scene->scene.reset();
    }
  }
}

TEST_F(TexconvDrawTest, CubeFacesAreSampledInDirect3DOrder) {
  // Strip i of the target looks along the direction of face i.
  constexpr const char* kCubeProgram = R"(
in vec2 vUv;
uniform samplerCube s0;
void main() {
  const vec3 directions[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1),
                                     vec3(0, 0, -1));
  velOutput(texture(s0, directions[min(int(vUv.x * 6.0), 5)]));
}
)";
  // Six distinct opaque colours, so that a swapped pair of faces shows up as a mismatch.
  const std::uint32_t colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  std::vector<Picture> faces(6);
  for (int i = 0; i < 6; ++i) {
    faces[i].width = faces[i].height = 4;
    for (int k = 0; k < 16; ++k)
      faces[i].rgba.insert(faces[i].rgba.end(), {static_cast<std::uint8_t>(colors[i] >> 16),
                                                 static_cast<std::uint8_t>(colors[i] >> 8),
                                                 static_cast<std::uint8_t>(colors[i]), 255});
  }
  Converted c;
  std::string error;
  ASSERT_TRUE(tools::texconv::convert(faces, tools::texconv::Options{}, &c, &error)) << error;
  EXPECT_TRUE(c.cube);
  Texture* t = imported(c, "sky.tex");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->deviceTexture);
  gpu::ShaderHandle vs, ps;
  makeProgram(gpu::testing::kTestVertexProgram, kCubeProgram, &vs, &ps);
  device().setVertexDeclaration(testDeclaration());
  device().setVertexShader(vs);
  device().setPixelShader(ps);
  device().setTexture(0, t->deviceTexture);
  device().clear(gpu::CLEAR_TARGET, 0, 1.0f, 0);
  device().beginScene();
  drawQuad(-1, 1, 1, -1, 0xFFFFFFFF);
  device().endScene();
  Image image = readBackBuffer();
  for (int i = 0; i < 6; ++i) {
    // Samples the middle of each strip, away from its borders: at a width of 32, face 0 is read at
    // x = 2 and face 5 at x = 29.
    std::uint32_t x = static_cast<std::uint32_t>((i + 0.5) * kWidth / 6);
    EXPECT_EQ(image.at(x, kHeight / 2), colors[i]) << "face " << i;
  }
  // Unbinds the cube before TearDown drops the scene that holds it.
  device().setTexture(0, {});
  device().release(vs);
  device().release(ps);
}

}  // namespace
