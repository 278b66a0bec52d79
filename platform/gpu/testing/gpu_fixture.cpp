/*
 * Gives each test a fresh offscreen window and device, helpers that draw simple shapes, and a way
 * to compare the pixels that result. SetUp builds the window, system, device and programs in that
 * order, and TearDown takes them down in reverse. A test binds a program, draws a quad, and reads
 * the target through a system-memory copy into an Image. Two images then go through one shared
 * comparison, which on a mismatch writes PNG files and names the first wrong pixel.
 */
#include "platform/gpu/testing/gpu_fixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace platform::gpu::testing {

// The steps depend on each other: the window needs the video driver chosen, and the device needs
// the window's handle. A fatal failure here makes gtest skip the test body but still run TearDown.
void GpuTest::SetUp() {
  // This has to come before the window is created, because SDL reads the variable when its video
  // part starts. The final 1 replaces a value already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(platform::window::createMainWindow("gpu test", kWidth, kHeight)) << platform::window::errorText();
  system_ = createGlSystem();
  parameters_.width = kWidth;
  parameters_.height = kHeight;
  parameters_.presentInterval = PRESENT_INTERVAL_IMMEDIATE;
  parameters_.window = platform::window::mainWindow();
  ASSERT_EQ(system_->createDevice(kCreateHardwareVertexProcessing, parameters_, &device_), OK);
  ASSERT_EQ(device_->createVertexDeclaration(kTestElements, &declaration_), OK);
  // An ASSERT inside makeProgram returns from makeProgram only, so the next line still runs; the
  // recorded failure is what stops the test body.
  makeProgram(kTestVertexProgram, kTestColorProgram, &colorVs_, &colorPs_);
  ASSERT_EQ(device_->createPixelShader(kTestTextureProgram, &texturePs_), OK);
}

void GpuTest::useColorProgram() {
  device_->setVertexDeclaration(declaration_);
  device_->setVertexShader(colorVs_);
  device_->setPixelShader(colorPs_);
}

void GpuTest::useTextureProgram(TextureHandle texture) {
  device_->setVertexDeclaration(declaration_);
  device_->setVertexShader(colorVs_);
  // Only the pixel program differs from useColorProgram, since the shared vertex program passes on
  // both colour and texture coordinate. The quad's colour has no effect here.
  device_->setPixelShader(texturePs_);
  device_->setTexture(0, texture);
}

void GpuTest::drawQuad(float left, float top, float right, float bottom, std::uint32_t argb, float z) {
  // Strip order: upper left, upper right, lower left, lower right, so four vertices give two
  // triangles. With left < right and top > bottom the first triangle runs clockwise on the image.
  const TestVertex v[] = {{left, top, z, argb, 0, 0},
                          {right, top, z, argb, 1, 0},
                          {left, bottom, z, argb, 0, 1},
                          {right, bottom, z, argb, 1, 1}};
  ASSERT_EQ(device_->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(TestVertex)), OK);
}

Image GpuTest::halves(std::uint32_t top, std::uint32_t bottom) {
  // The image starts filled with the lower colour, and the loop then overwrites rows 0 to 15 of
  // the 32 with the upper one.
  Image image(kWidth, kHeight, bottom);
  for (std::uint32_t y = 0; y < kHeight / 2; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) image.at(x, y) = top;
  return image;
}

void GpuTest::TearDown() {
  // The device goes before the system that made it, and both go before the window they draw in.
  // After a failed SetUp either pointer may be empty, which reset() accepts.
  device_.reset();
  system_.reset();
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
}

void GpuTest::makeProgram(const char* vertexSource, const char* pixelSource, ShaderHandle* vs, ShaderHandle* ps) {
  ASSERT_EQ(device_->createVertexShader(vertexSource, vs), OK);
  ASSERT_EQ(device_->createPixelShader(pixelSource, ps), OK);
}

void GpuTest::makeTargetTexture(std::uint32_t width, std::uint32_t height, TextureHandle* texture,
                                SurfaceHandle* surface) {
  ASSERT_EQ(device_->createTexture(width, height, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, texture), OK);
  // The surface is level 0 of the texture just made, so drawing to it changes what the texture
  // samples. The caller ends up with two handles to release.
  ASSERT_EQ(device_->getSurfaceLevel(*texture, CUBEMAP_FACE_POSITIVE_X, 0, surface), OK);
}

// Failures are reported with ADD_FAILURE because an ASSERT cannot return from a function with a
// result. The caller then gets an empty 0x0 image, which fails a comparison by its size.
Image GpuTest::read(SurfaceHandle target) {
  SurfaceDesc desc{};
  Image image;
  if (device_->getSurfaceDesc(target, &desc) != OK) {
    ADD_FAILURE() << "no such target";
    return image;
  }
  SurfaceHandle copy;
  if (device_->createOffscreenPlainSurface(desc.width, desc.height, desc.format, POOL_SYSTEMMEM, &copy) != OK ||
      device_->getRenderTargetData(target, copy) != OK) {
    ADD_FAILURE() << "the target cannot be read back";
    device_->release(copy);
    return image;
  }
  LockedRect locked{};
  device_->lockRect(copy, &locked, LOCK_READONLY);
  image = Image(desc.width, desc.height);
  // Rows are copied one at a time because the pitch may be larger than the pixels of a row. Four
  // bytes per pixel are assumed, so 32 pixels take 128 bytes.
  for (std::uint32_t y = 0; y < desc.height; ++y)
    std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, desc.width * 4);
  device_->unlockRect(copy);
  device_->release(copy);
  return image;
}

Image GpuTest::readBackBuffer() {
  SurfaceHandle back;
  device_->getBackBuffer(&back);
  Image image = read(back);
  // The handle is released only after read() has finished with it.
  device_->release(back);
  return image;
}

namespace {

// Channels 0 to `channels` - 1 (blue, green, red, alpha) of each pixel not skipped.
::testing::AssertionResult compareImages(const Image& actual, const Image& expected, int tolerance, int channels,
                                         const std::vector<bool>* skip) {
  // Sizes are checked first because the loop below uses one index for both pixel arrays.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  Image diff(actual.width, actual.height, 0xFF000000);
  std::size_t wrong = 0, first = 0;
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    if (skip && (*skip)[i]) continue;
    std::uint32_t a = actual.pixels[i], e = expected.pixels[i], d = 0xFF000000;
    bool bad = false;
    // Shifts 0, 8, 16 and 24 select blue, green, red and alpha; with three channels the loop stops
    // before alpha.
    for (int shift = 0; shift < 8 * channels; shift += 8) {
      int delta = std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(e >> shift & 0xFF));
      bad = bad || delta > tolerance;
      // Differences are drawn eight times stronger and capped: 3 becomes 24, 32 becomes 255. Alpha
      // is left out so the picture stays opaque, and a pixel wrong only in alpha therefore looks
      // black.
      if (shift < 24) d |= static_cast<std::uint32_t>(std::min(255, delta * 8)) << shift;
    }
    diff.pixels[i] = d;
    // The count rises only for bad pixels, and the index is stored only for the first of them.
    if (bad && wrong++ == 0) first = i;
  }
  if (!wrong) return ::testing::AssertionSuccess();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterised tests contain slashes, which would otherwise be taken as folders in the
  // path.
  for (char& c : base)
    if (c == '/') c = '_';
  writePng(base + ".actual.png", actual);
  writePng(base + ".expected.png", expected);
  writePng(base + ".diff.png", diff);
  char text[160];
  // The index is turned back into a position: in an image 4 wide, index 7 is (3, 1).
  std::snprintf(text, sizeof text, "%zu pixels differ; first at (%zu, %zu): 0x%08x, expected 0x%08x", wrong,
                first % actual.width, first / actual.width, actual.pixels[first], expected.pixels[first]);
  return ::testing::AssertionFailure() << text << "; images written as " << base << ".*.png";
}

}  // namespace

::testing::AssertionResult GpuTest::matches(const Image& actual, const Image& expected, int tolerance) {
  return compareImages(actual, expected, tolerance, 4, nullptr);
}

::testing::AssertionResult colourMatches(const Image& actual, const Image& expected, int tolerance,
                                         const std::vector<bool>* skip) {
  return compareImages(actual, expected, tolerance, 3, skip);
}

bool writePng(const std::string& path, const Image& image) {
  std::vector<std::uint8_t> rgba(image.pixels.size() * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    std::uint32_t p = image.pixels[i];
    // PNG wants bytes in the order red, green, blue, alpha, so 0x80123456 becomes 12 34 56 80
    // whatever the machine's byte order.
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4, rgba.data(),
                        static_cast<int>(image.width * 4)) != 0;
}

}  // namespace platform::gpu::testing
