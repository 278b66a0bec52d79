/*
 * Draws the post passes on a real device and compares the pixels read back with values worked out
 * on the CPU. A test makes a pattern with greyTexels, uploads it, runs a pass into a target and
 * hands the image to expectGreys with the plane that cpuBlur or a plain mean gives. Comparisons
 * with computed values allow a step or two of 255 per channel for rounding; plain copies and
 * untouched targets must match exactly. The last fixture runs the same passes with no programs
 * registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gfx/post/blur_taps.h"
#include "gfx/post/post_passes.h"
#include "gfx/post/tests/render_fixture.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using system::BlurTaps;

constexpr std::uint32_t kSize = 64;

float channel(std::uint32_t argb, int shift) { return (argb >> shift & 0xFF) / 255.0f; }

// The largest difference among the four bytes, not their sum, so a tolerance of 2 bounds each
// channel by itself. The bytes become signed before the subtraction, which would otherwise wrap.
int distance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return worst;
}

// Grey levels as an image of one float per texel.
using Plane = std::vector<float>;

// The bilinear read of a clamped grey image at texel position (x, y), texel
// centres at half steps.
float bilinear(const Plane& p, std::uint32_t w, std::uint32_t h, float x, float y) {
  // Moves texel centres onto whole numbers: x = 30.5 gives 30 with fraction 0, exactly texel 30,
  // and x = 32 gives 31.5, half each of texels 31 and 32.
  float tx = x - 0.5f, ty = y - 0.5f;
  // Floor, not truncation: left of the first centre tx is negative, and -0.5 must give cell -1
  // with fraction 0.5.
  float fx = std::floor(tx), fy = std::floor(ty);
  float ax = tx - fx, ay = ty - fy;
  // Repeats the edge texel for reads outside the image, including the i + 1 and j + 1 neighbours
  // at the last column and row. The bounds are signed so that -1 clamps to 0.
  auto at = [&](int i, int j) {
    i = std::clamp(i, 0, static_cast<int>(w) - 1);
    j = std::clamp(j, 0, static_cast<int>(h) - 1);
    return p[j * w + i];
  };
  int i = static_cast<int>(fx), j = static_cast<int>(fy);
  return (1 - ay) * ((1 - ax) * at(i, j) + ax * at(i + 1, j)) + ay * ((1 - ax) * at(i, j + 1) + ax * at(i + 1, j + 1));
}

// The blur program's formula: centre plus each tap's pair of bilinear reads.
Plane cpuBlur(const Plane& p, std::uint32_t w, std::uint32_t h, float radius, float dx, float dy) {
  // Takes its taps from blurTaps, so a comparison with this plane tests the drawing; the tap
  // values have tests of their own.
  BlurTaps taps = system::blurTaps(radius);
  Plane out(p.size());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      float sum = taps.weights[0] * bilinear(p, w, h, cx, cy);
      for (std::uint32_t j = 1; j < taps.count; ++j) {
        float o = taps.offsets[j];
        sum += taps.weights[j] *
               (bilinear(p, w, h, cx + o * dx, cy + o * dy) + bilinear(p, w, h, cx - o * dx, cy - o * dy));
      }
      out[y * w + x] = sum;
    }
  return out;
}

Plane quantized(Plane p) {
  for (float& v : p) v = std::round(std::clamp(v, 0.0f, 1.0f) * 255) / 255;
  return p;
}

// Compares every pixel but reports only the worst, which keeps a failure to one message. Alpha is
// compared too and must be opaque within the tolerance.
void expectGreys(const Image& actual, const Plane& expected, int tolerance) {
  ASSERT_EQ(actual.pixels.size(), expected.size());
  int worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    int g = static_cast<int>(std::lround(std::clamp(expected[i], 0.0f, 1.0f) * 255));
    std::uint32_t want = 0xFF000000u | g << 16 | g << 8 | g;
    int d = distance(actual.pixels[i], want);
    if (d > worst) worst = d, at = i;
  }
  // Turns the index back into column and row: 1310 in a width of 64 is 30, 20.
  EXPECT_LE(worst, tolerance) << "at " << at % actual.width << ", " << at / actual.width << std::hex << " got "
                              << actual.pixels[at];
}

std::vector<std::uint32_t> greyTexels(const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& grey,
                                      std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> texels(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t g = grey(x, y);
      texels[y * w + x] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  return texels;
}

using PostDrawTest = RenderFixture;

TEST_F(PostDrawTest, ABlurOfOneWhiteTexelMatchesTheTapsOnTheCpu) {
  // Column and row differ, so a blur that swaps the axes lights the wrong texels.
  auto grey = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t { return x == 30 && y == 20 ? 255 : 0; };
  const tex::Texture* source = texture(kSize, kSize, greyTexels(grey, kSize, kSize));
  Plane plane(kSize * kSize, 0.0f);
  plane[20 * kSize + 30] = 1.0f;
  struct Case {
    float radius;
    system::BlurDirection direction;
  };
  // Radii 11, 7.5 and 3 need six, five and three taps, so several blur programs are drawn.
  for (Case c : {Case{11, system::kHorizontal}, Case{3, system::kHorizontal}, Case{11, system::kVertical},
                 Case{3, system::kVertical}, Case{7.5f, system::kHorizontal}}) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " dir " << c.direction.x);
    rhw::RenderTarget* out = target(kSize, kSize);
    ASSERT_TRUE(system::blurPass(out, source, c.radius, c.direction, 0x20010, true, true));
    Image image = read(out);
    expectGreys(image, cpuBlur(plane, kSize, kSize, c.radius, c.direction.x, c.direction.y), 2);
    // The blur spreads: the texel's neighbours along the direction are lit.
    std::uint32_t nx = 30 + static_cast<std::uint32_t>(c.direction.x), ny = 20 + static_cast<std::uint32_t>(c.direction.y);
    // Shows that light really moved one texel along, to (31, 20) or (30, 21), and not merely that
    // both sides agree.
    EXPECT_GT(channel(image.at(nx, ny), 16), 0.0f);
    // A kept material draws the same pixels.
    system::BlurMaterial kept;
    rhw::RenderTarget* keptOut = target(kSize, kSize);
    ASSERT_TRUE(system::blurPass(kept, keptOut, source, c.radius, c.direction, 0x20010, true, true));
    // No tolerance here: the same program with the same inputs must give identical pixels.
    EXPECT_EQ(read(keptOut).pixels, image.pixels);
  }
}

TEST_F(PostDrawTest, AKeptBlurMaterialIsRemadeOnlyForAnotherTapCount) {
  const tex::Texture* source = texture(kSize, kSize, std::vector<std::uint32_t>(kSize * kSize, 0xFFFFFFFF));
  rhw::RenderTarget* out = target(kSize, kSize);
  system::BlurMaterial kept;
  ASSERT_TRUE(system::blurPass(kept, out, source, 11, system::kHorizontal, 0x20010, true, true));
  // Asking for the count just drawn hands back the material the pass used, without making another.
  Material* first = kept.forTaps(system::blurTaps(11).count);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(system::blurPass(kept, out, source, 11, system::kVertical, 0x20010, true, true));
  EXPECT_EQ(kept.forTaps(system::blurTaps(11).count), first);
  // Makes sure the next pass really needs another program; with equal counts it would prove
  // nothing.
  ASSERT_NE(system::blurTaps(3).count, system::blurTaps(11).count);
  // The material behind first may be gone after this pass, so the pixels are checked instead of
  // the pointer.
  ASSERT_TRUE(system::blurPass(kept, out, source, 3, system::kVertical, 0x20010, true, true));
  // A white source stays white through any tap count: the weights sum to one.
  for (std::uint32_t p : read(out).pixels) ASSERT_LE(distance(p, 0xFFFFFFFF), 2) << std::hex << p;
}

TEST_F(PostDrawTest, ASeparableBlurRunsBothDirectionsThroughTheIntermediate) {
  auto grey = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    // A white block 12 wide and 14 high over an uneven slope, so that swapped directions change
    // the result.
    return x >= 24 && x < 36 && y >= 16 && y < 30 ? 255 : (x * 3 + y * 5) % 64;
  };
  std::vector<std::uint32_t> texels = greyTexels(grey, kSize, kSize);
  const tex::Texture* source = texture(kSize, kSize, texels);
  Plane plane(kSize * kSize);
  for (std::uint32_t i = 0; i < plane.size(); ++i) plane[i] = channel(texels[i], 16);
  rhw::RenderTarget* intermediate = target(kSize, kSize);
  rhw::RenderTarget* out = target(kSize, kSize);
  ASSERT_TRUE(system::separableBlur(out, intermediate, source, 6.0f, true));
  Plane across = cpuBlur(plane, kSize, kSize, 6.0f, 1, 0);
  expectGreys(read(intermediate), across, 2);
  // The second pass reads the 8-bit texels the first one stored, so the expected plane is rounded
  // before it is blurred again.
  expectGreys(read(out), cpuBlur(quantized(across), kSize, kSize, 6.0f, 0, 1), 2);
}

TEST_F(PostDrawTest, DownSamplesTakeTheBoxMeans) {
  auto grey = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t { return (x * 37 + y * 91 + x * y * 13) % 256; };
  std::vector<std::uint32_t> texels = greyTexels(grey, kSize, kSize);
  const tex::Texture* source = texture(kSize, kSize, texels);
  for (std::uint32_t ratio : {2u, 4u}) {
    SCOPED_TRACE(ratio);
    const std::uint32_t n = kSize / ratio;
    rhw::RenderTarget* out = target(n, n);
    ASSERT_TRUE(system::downSample(out, source));
    Plane mean(n * n, 0.0f);
    // Integer division sends each texel to its box: at ratio 4, texel (7, 2) adds a sixteenth of
    // its level to cell (1, 0).
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x)
        mean[(y / ratio) * n + x / ratio] += channel(texels[y * kSize + x], 16) / (ratio * ratio);
    expectGreys(read(out), mean, 2);
  }
}

TEST_F(PostDrawTest, ComposeCopiesExactlyAndTwoPassesShareOneTarget) {
  auto left = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t { return (x * 11 + y * 7) % 256; };
  std::vector<std::uint32_t> texels = greyTexels(left, kSize, kSize);
  // Gives the texels varying alpha, so the exact comparison also proves that alpha is copied.
  for (std::uint32_t i = 0; i < texels.size(); ++i) texels[i] = (texels[i] & 0x00FFFFFF) | (i % 256) << 24;
  const tex::Texture* source = texture(kSize, kSize, texels);
  rhw::RenderTarget* out = target(kSize, kSize);
  ASSERT_TRUE(system::compose(source, out, 0x20010, 0, 0, true, true));
  Image copy = read(out);
  for (std::size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(copy.pixels[i], texels[i]) << i;

  // Added on top inside the same scene: one over black, then the same again.
  // On, colour added at one and one; the alpha is left out of the sum.
  const std::uint32_t kAdd = 1 | 1u << 4 | 1u << 9;
  const tex::Texture* half = texture(kSize, kSize, std::vector<std::uint32_t>(kSize * kSize, 0xFF303030));
  // Replaces the copy with black as the base of the sum. It must come before the passes, as fill
  // runs a scene of its own.
  fill(out, 0xFF000000);
  // Leaves the scene open for the next call, which begins none and closes it. 0x30 added twice
  // gives 0x60; a lost pass would leave 0x30.
  ASSERT_TRUE(system::compose(half, out, kAdd, 0, 0, true, false));
  ASSERT_TRUE(system::compose(half, out, kAdd, 0, 0, false, true));
  for (std::uint32_t p : read(out).pixels) ASSERT_LE(distance(p & 0xFFFFFF, 0x606060), 1) << std::hex << p;
}

TEST_F(PostDrawTest, SizesWithoutADownSampleProgramLeaveTheTargetAlone) {
  const tex::Texture* source = texture(32, 64, std::vector<std::uint32_t>(32 * 64, 0xFFFFFFFF));
  // 32x64 into 8x8 is a ratio of 4x8, which has no program.
  rhw::RenderTarget* out = target(8, 8);
  fill(out, 0xFF112233);
  EXPECT_FALSE(system::downSample(out, source));
  for (std::uint32_t p : read(out).pixels) ASSERT_EQ(p, 0xFF112233u);
}

class MissingProgramTest : public RenderFixture {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which reads it while starting the renderer.
    registerBuiltins = false;
    RenderFixture::SetUp();
  }
};

TEST_F(MissingProgramTest, APassWithoutItsProgramDrawsNothing) {
  const tex::Texture* source = texture(kSize, kSize, std::vector<std::uint32_t>(kSize * kSize, 0xFFFFFFFF));
  rhw::RenderTarget* out = target(kSize, kSize);
  rhw::RenderTarget* middle = target(kSize, kSize);
  fill(out, 0xFF112233);
  EXPECT_EQ(system::makePostMaterial("Compose"), nullptr);
  EXPECT_FALSE(system::compose(source, out, 0x20010, 0, 0, true, true));
  EXPECT_FALSE(system::blurPass(out, source, 4, system::kHorizontal, 0x20010, true, true));
  system::BlurMaterial kept;
  EXPECT_FALSE(system::blurPass(kept, out, source, 4, system::kHorizontal, 0x20010, true, true));
  EXPECT_FALSE(system::separableBlur(out, middle, source, 11, true));
  // 64 into 32 is a valid 2x2 ratio, so the pass fails for want of the program and not because of
  // the sizes.
  EXPECT_FALSE(system::downSample(target(32, 32), source));
  EXPECT_EQ(rd().getBoundTarget(0), nullptr) << "no scene was left open";
  for (std::uint32_t p : read(out).pixels) ASSERT_EQ(p, 0xFF112233u);
}

}  // namespace
}  // namespace gfx
