/*
 * Draws real frames through RenderDevice into an offscreen window and compares the pixels read
 * back, covering context loss, resets, depth textures, multisample resolves and shader blobs. The
 * main scene goes through two targets: one is drawn with the default depth buffer, one is
 * multisampled, and both are then sampled side by side into the back buffer. endScene(0) resolves
 * a target so that its texture can be used, and the back buffer is read before present. The
 * fixture owns the window, the programs and the targets, and releases them in that dependency
 * order, the window last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using gpu::testing::TestVertex;
using system::RenderDevice;

constexpr std::uint32_t kSize = 32;
constexpr std::uint32_t kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kMagenta = 0xFFFF00FF, kCyan = 0xFF00FFFF;
constexpr std::uint32_t kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Accepts null and clears the caller's pointer, so TearDown may call it on a target that a test
// never made or has already destroyed.
void destroy(rhw::RenderTarget*& t) {
  if (!t) return;
  t->destroy();
  delete t;
  t = nullptr;
}

// The device as render start-up makes it, on SDL's offscreen driver.
class RenderDeviceDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the variable when its video part starts, so it has to be set before the window is
    // created.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("render device test", kSize, kSize))
        << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    gpu::Device& d = device();
    ASSERT_EQ(d.createVertexDeclaration(gpu::testing::kTestElements, &declaration_), gpu::OK);
    ASSERT_EQ(d.createVertexShader(gpu::testing::kTestVertexProgram, &vs_), gpu::OK);
    ASSERT_EQ(d.createPixelShader(gpu::testing::kTestColorProgram, &colorPs_), gpu::OK);
    ASSERT_EQ(d.createPixelShader(gpu::testing::kTestTextureProgram, &texturePs_), gpu::OK);
  }

  // Google Test calls this after a failed SetUp as well, hence the checks for the singleton and
  // its device.
  void TearDown() override {
    destroy(color_);
    destroy(msaa_);
    if (RenderDevice::exists()) {
      gpu::Device* d = rd().device;
      if (d) {
        // Only makeScene fills this handle; in the other tests a default one is released here.
        d->release(checker_);
        d->release(declaration_);
        d->release(vs_);
        d->release(colorPs_);
        d->release(texturePs_);
      }
      RenderDevice::destroy();
    }
    // The window goes after the device, which was created on it and draws to it.
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }
  gpu::Device& device() { return *rd().device; }

  // Corners are in clip space, with y up and the texture's v running down. The order top left, top
  // right, bottom left, bottom right makes two triangles as a strip.
  void quad(float left, float top, float right, float bottom, std::uint32_t argb, float z) {
    const TestVertex v[] = {{left, top, z, argb, 0, 0},
                            {right, top, z, argb, 1, 0},
                            {left, bottom, z, argb, 0, 1},
                            {right, bottom, z, argb, 1, 1}};
    ASSERT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(TestVertex)), gpu::OK);
  }

  // Covers the upper left half of the target; its long edge runs from the top right corner to the
  // bottom left one.
  void triangle(std::uint32_t argb) {
    const TestVertex v[] = {{-1, 1, 0.5f, argb, 0, 0}, {1, 1, 0.5f, argb, 0, 0}, {-1, -1, 0.5f, argb, 0, 0}};
    ASSERT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, v, sizeof(TestVertex)), gpu::OK);
  }

  // Without a texture argument an empty handle goes to stage 0, which unbinds whatever was sampled
  // before.
  void usePrograms(gpu::ShaderHandle pixel, gpu::TextureHandle texture = {}) {
    device().setVertexDeclaration(declaration_);
    device().setVertexShader(vs_);
    device().setPixelShader(pixel);
    device().setTexture(0, texture);
  }

  // A render target cannot be locked directly here, so it is copied to a system memory surface of
  // the same size and format. On failure the image stays empty, which is why callers check its
  // width before they look at pixels.
  Image read(gpu::SurfaceHandle surface) {
    gpu::SurfaceDesc desc{};
    Image image;
    gpu::SurfaceHandle copy;
    if (device().getSurfaceDesc(surface, &desc) != gpu::OK ||
        device().createOffscreenPlainSurface(desc.width, desc.height, desc.format, gpu::POOL_SYSTEMMEM, &copy) !=
            gpu::OK) {
      ADD_FAILURE() << "no such target";
      return image;
    }
    gpu::LockedRect locked{};
    if (device().getRenderTargetData(surface, copy) == gpu::OK &&
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      image = Image(desc.width, desc.height);
      // Copied row by row because the surface's pitch may be larger than width * 4.
      for (std::uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch,
                    desc.width * 4);
      device().unlockRect(copy);
    } else {
      ADD_FAILURE() << "the target cannot be read back";
    }
    device().release(copy);
    return image;
  }

  // Reads the texture and not the surface drawn to, so for a multisampled target it shows what the
  // last resolve left. The level handle is a reference of its own and is released here.
  Image readTexture(const rhw::RenderTarget* t) {
    gpu::SurfaceHandle level;
    EXPECT_EQ(device().getSurfaceLevel(t->surfaces->texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &level), gpu::OK);
    Image image = read(level);
    device().release(level);
    return image;
  }

  gpu::SurfaceDesc descOf(const rhw::RenderTarget* t) {
    gpu::SurfaceDesc desc{};
    EXPECT_EQ(device().getSurfaceDesc(t->surfaces->surface, &desc), gpu::OK);
    return desc;
  }

  // A checker texture that lives through losses, a colour target with texture
  // drawn with the default depth buffer, a multisampled target, and the back
  // buffer showing both targets side by side.
  void makeScene() {
    const std::uint32_t texels[] = {kRed, kYellow, kMagenta, kCyan};
    ASSERT_EQ(device().createTexture(2, 2, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &checker_), gpu::OK);
    // The 8 is the row pitch: two texels of four bytes. Red and yellow form the top row, magenta
    // and cyan the bottom one.
    ASSERT_EQ(device().loadLevel(checker_, gpu::CUBEMAP_FACE_POSITIVE_X, 0, texels, 8), gpu::OK);
    color_ = rhw::createRenderTarget(kSize, kSize, 0, 0, rhw::kTargetTexture);
    // The fourth argument is the multisample level; level 1 gives two samples, as the reset test
    // checks.
    msaa_ = rhw::createRenderTarget(kSize, kSize, 0, 1, rhw::kTargetTexture);
    ASSERT_TRUE(color_ && msaa_);
  }

  // Draws all targets anew from the checker and the programs alone, so the result does not depend
  // on target contents surviving from an earlier frame.
  Image drawFrame() {
    gpu::Device& d = device();
    rd().beginScene(color_, rd().getDepthBuffer());
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kBlue, 1.0f, 0);
    d.setRenderState(gpu::RS_ZENABLE, 1);
    d.setRenderState(gpu::RS_ZWRITEENABLE, 1);
    d.setRenderState(gpu::RS_ZFUNC, gpu::CMP_LESSEQUAL);
    usePrograms(texturePs_, checker_);
    // Fills the left half at depth 0.25. The full quad that follows at 0.75 fails the test there
    // and passes on the right against the cleared 1.0.
    quad(-1, 1, 0, -1, kWhite, 0.25f);
    usePrograms(colorPs_);
    quad(-1, 1, 1, -1, kGreen, 0.75f);  // behind the checker, in front of the cleared depth
    // Render states outlast the scene, and the two scenes below have no depth buffer, so the depth
    // test is switched off here.
    d.setRenderState(gpu::RS_ZENABLE, 0);
    rd().endScene(0);

    rd().beginScene(msaa_, nullptr);
    rd().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    triangle(kWhite);
    rd().endScene(0);

    rd().beginScene(rd().getBackBuffer(), nullptr);
    rd().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    // Works only after the scenes above have ended, since that is when the targets' textures
    // receive what was drawn.
    usePrograms(texturePs_, tex::getDeviceTexture(color_->getTextureObject()));
    quad(-1, 1, 0, -1, kWhite, 0.5f);
    usePrograms(texturePs_, tex::getDeviceTexture(msaa_->getTextureObject()));
    quad(0, 1, 1, -1, kWhite, 0.5f);
    // Takes the multisampled target's texture off stage 0, so it is not still bound for sampling
    // when the next frame draws into that target.
    usePrograms(colorPs_);
    rd().endScene(0);
    Image frame = read(rd().getBackBuffer()->surfaces->surface);
    rd().present();
    return frame;
  }

  gpu::DeclarationHandle declaration_;
  gpu::ShaderHandle vs_, colorPs_, texturePs_;
  gpu::TextureHandle checker_;
  rhw::RenderTarget* color_ = nullptr;
  rhw::RenderTarget* msaa_ = nullptr;
};

TEST_F(RenderDeviceDrawTest, AFrameDrawsTheSameAfterAProvokedContextLoss) {
  makeScene();
  Image before = drawFrame();
  ASSERT_EQ(before.width, kSize);
  // The 32 pixel target is squeezed into 16 columns, with the checker in its left half. Each
  // checker column is thus 4 pixels wide: red at x 0 to 3, yellow at 4 to 7, green from 8 to 15.
  // The triangle starts at 16.
  EXPECT_EQ(before.at(2, 2), kRed);
  EXPECT_EQ(before.at(6, 2), kYellow);
  EXPECT_EQ(before.at(2, 30), kMagenta);
  EXPECT_EQ(before.at(12, 2), kGreen) << "the default depth buffer hides the far quad only behind the near one";
  EXPECT_EQ(before.at(17, 1), kWhite);
  EXPECT_EQ(before.at(30, 30), kBlack);

  device().provokeContextLoss();
  // present reports the loss and also recovers from it within the same call, so the next frame can
  // be drawn at once.
  EXPECT_EQ(rd().present(), gpu::ERR_DEVICELOST);
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost()) << "the new context came and everything was restored";
  Image after = drawFrame();
  EXPECT_EQ(after.pixels, before.pixels);
}

TEST_F(RenderDeviceDrawTest, AResetToANewSizeResizesOnlyTheDefaultTargets) {
  makeScene();
  drawFrame();
  ASSERT_TRUE(rd().reset({1, 48, 40, 1.2f, 32, 0, 1, platform::window::mainWindow()}));
  EXPECT_EQ(descOf(rd().getBackBuffer()).width, 48u);
  EXPECT_EQ(descOf(rd().getBackBuffer()).height, 40u);
  EXPECT_EQ(descOf(rd().getDepthBuffer()).width, 48u);
  EXPECT_EQ(descOf(rd().getDepthBuffer()).height, 40u);
  // Targets made with an explicit size keep it; only the default colour and depth buffers follow
  // the reset.
  EXPECT_EQ(descOf(color_).width, kSize);
  EXPECT_EQ(descOf(msaa_).multisample, gpu::MULTISAMPLE_2_SAMPLES);
  Image frame = drawFrame();
  ASSERT_EQ(frame.width, 48u);
  // In 48 columns the left half is 24 wide and a checker column 6, so x = 3 is still red.
  EXPECT_EQ(frame.at(3, 3), kRed);
  EXPECT_EQ(frame.at(47, 39), kBlack);
}

// A size the device cannot make is refused whole: the default targets keep
// the old size and their surfaces, and a later loss restores them at it.
TEST_F(RenderDeviceDrawTest, ARefusedResetKeepsTheOldSizeThroughALaterLoss) {
  makeScene();
  Image before = drawFrame();
  EXPECT_EQ(before.at(12, 2), kGreen);
  // A side of 1 << 20 is 1048576 pixels, more than the device can make.
  EXPECT_FALSE(rd().reset({1, 1u << 20, 1u << 20, 1.0f, 32, 0, 1, platform::window::mainWindow()}));
  // Both the recorded size and the real surface are checked, since they would disagree if the
  // refused size had been stored before the attempt.
  for (rhw::RenderTarget* t : {rd().getBackBuffer(), rd().getDepthBuffer()}) {
    EXPECT_EQ(t->width, kSize);
    EXPECT_EQ(t->height, kSize);
    EXPECT_EQ(descOf(t).width, kSize);
  }
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost());
  EXPECT_EQ(drawFrame().pixels, before.pixels);

  device().provokeContextLoss();
  EXPECT_EQ(rd().present(), gpu::ERR_DEVICELOST);
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost());
  // The restore works from the recorded size, so a refused size left there would come to light
  // only now.
  EXPECT_EQ(rd().getDepthBuffer()->width, kSize);
  EXPECT_EQ(descOf(rd().getDepthBuffer()).height, kSize);
  EXPECT_EQ(drawFrame().pixels, before.pixels);
}

TEST_F(RenderDeviceDrawTest, ReadableDepthFormatsGiveDepthTextures) {
  for (std::uint32_t format : {kFormatD24S8, kFormatD16}) {
    rhw::RenderTarget* t = rhw::createRenderTarget(16, 16, format, 0, rhw::kTargetTexture | rhw::kTargetDepthTexture);
    ASSERT_NE(t, nullptr) << format;
    gpu::SurfaceDesc desc{};
    ASSERT_EQ(device().getLevelDesc(t->surfaces->texture, 0, &desc), gpu::OK);
    // Plain depth formats cannot be sampled as textures, so the target gets a readable one
    // instead: INTZ for D24S8 and DF16 for D16.
    EXPECT_EQ(desc.format, format == kFormatD24S8 ? gpu::FMT_INTZ : gpu::FMT_DF16);
    EXPECT_TRUE(desc.usage & gpu::USAGE_DEPTHSTENCIL);
    destroy(t);
  }
}

TEST_F(RenderDeviceDrawTest, AMultisampledEdgeResolvesToAnIntermediateValue) {
  // Kept in the fixture's member, so TearDown frees it even when an assertion ends the test early.
  msaa_ = rhw::createRenderTarget(kSize, kSize, 0, 2, rhw::kTargetTexture);
  ASSERT_NE(msaa_, nullptr);
  usePrograms(colorPs_);
  rd().beginScene(msaa_, nullptr);
  rd().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  triangle(kWhite);
  rd().endScene(0);
  Image resolved = readTexture(msaa_);
  ASSERT_EQ(resolved.width, kSize);
  EXPECT_EQ(resolved.at(1, 1), kWhite);
  EXPECT_EQ(resolved.at(30, 30), kBlack);
  int between = 0;
  for (std::uint32_t i = 0; i < kSize; ++i) {
    // Walks the triangle's long edge, from (31, 0) for i = 0 down to (0, 31). With white on black,
    // the green channel is the share of a pixel's samples that were covered.
    std::uint32_t green = resolved.at(kSize - 1 - i, i) >> 8 & 0xFF;
    between += green > 0x20 && green < 0xE0;
  }
  EXPECT_GT(between, 0) << "some pixels on the diagonal are partly covered";

  // Without the resolve the texture keeps what it had.
  rd().beginScene(msaa_, nullptr);
  rd().clear(gpu::CLEAR_TARGET, kRed, 1.0f, 0);
  // The argument 1 skips the resolve: the red clear stays in the multisampled surface and the
  // texture still shows the first scene's black.
  rd().endScene(1);
  EXPECT_EQ(readTexture(msaa_).at(30, 30), kBlack);
}

TEST_F(RenderDeviceDrawTest, ResolveWithBitZeroCopiesTheTargetsRectangle) {
  rhw::RenderTarget* small = rhw::createRenderTarget(16, 16, 0, 0, 0);
  color_ = rhw::createRenderTarget(kSize, kSize, 0, 0, rhw::kTargetTexture);
  ASSERT_TRUE(small && color_);
  rd().beginScene(color_, nullptr);
  // Blue appears in neither of the later clears, so finding it afterwards proves that the refused
  // copy wrote nothing.
  rd().clear(gpu::CLEAR_TARGET, kBlue, 1.0f, 0);
  rd().endScene(0);

  rd().beginScene(small, nullptr);
  rd().clear(gpu::CLEAR_TARGET, kYellow, 1.0f, 0);
  // A clear is limited to the viewport, so cyan lands only in columns 8 to 15 and the left half
  // stays yellow.
  rd().setViewport({8, 0, 8, 16, 0.0f, 1.0f});
  rd().clear(gpu::CLEAR_TARGET, kCyan, 1.0f, 0);
  // The texture's own size is larger than the target: the device refuses the copy.
  small->resolve(color_->getTextureObject(), 0);
  EXPECT_EQ(readTexture(color_).at(0, 0), kBlue);
  // Bit 0 takes the target's 16 x 16 rectangle as the source and stretches it over the 32 x 32
  // texture. The colour border moves from x = 8 to x = 16, so 14 is yellow and 18 is cyan.
  small->resolve(color_->getTextureObject(), 1);
  rd().endScene(0);
  Image copied = readTexture(color_);
  EXPECT_EQ(copied.at(2, 2), kYellow);
  EXPECT_EQ(copied.at(14, 30), kYellow);
  EXPECT_EQ(copied.at(18, 2), kCyan);
  EXPECT_EQ(copied.at(31, 31), kCyan);
  destroy(small);
}

TEST_F(RenderDeviceDrawTest, AShaderPairFromBlobsDraws) {
  // The header word is no text: a compiler that saw it would refuse the program.
  std::string vertex = std::string("\x01\x02\x03\x04") + gpu::testing::kTestVertexProgram;
  // The two blobs start with different four-byte words, and both have to be accepted.
  std::string pixel = std::string("\xFF\xFE\xFD\xFC") + gpu::testing::kTestColorProgram;
  win32::ShaderPair pair;
  ASSERT_TRUE(win32::createShaderPair(&pair, vertex.data(), vertex.size(), pixel.data(), pixel.size()));
  rd().beginScene(rd().getBackBuffer(), nullptr);
  rd().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  // The pair carries only the two shaders, so the vertex declaration is set separately before the
  // draw.
  gfx::setVertexDeclaration(declaration_);
  ASSERT_EQ(win32::bindShaderPair(pair), gpu::OK);
  // Spans y from 1 to 0 in clip space, the upper 16 rows: row 5 is covered and row 25 keeps the
  // clear colour.
  quad(-1, 1, 1, 0, kYellow, 0.5f);
  rd().endScene(0);
  Image frame = read(rd().getBackBuffer()->surfaces->surface);
  EXPECT_EQ(frame.at(5, 5), kYellow);
  EXPECT_EQ(frame.at(5, 25), kBlack);
  // The pair is local to this test, so it is released here while the device is still there;
  // TearDown does not know of it.
  win32::releaseShaderPair(&pair);
}

}  // namespace
}  // namespace gfx
