/*
 * Checks the arithmetic and bookkeeping behind the post passes without a graphics device. The blur
 * tests hold the kernel and the taps paired from it to one rule, that the weights sum to one over
 * both sides, and the name test pairs sizes with programs. The renderer tests share one global
 * list, so each must leave it empty for the next. The last test calls the passes themselves with
 * nothing set up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/post/blur_taps.h"
#include "gfx/post/frame_render.h"
#include "gfx/post/post_passes.h"

namespace gfx::system {
namespace {

// The centre once plus every other weight on both sides.
float kernelSum(const float (&k)[kBlurKernelSize]) {
  float sum = k[0];
  for (std::uint32_t i = 1; i < kBlurKernelSize; ++i) sum += 2 * k[i];
  return sum;
}

TEST(BlurTapsTest, FromRadiusElevenTheBaseKernelPairsUpIntoSixTaps) {
  for (float radius : {11.0f, 11.5f, 40.0f}) {
    BlurTaps taps = blurTaps(radius);
    EXPECT_EQ(taps.count, 6u);
    const float* k = kBaseBlurKernel;
    EXPECT_FLOAT_EQ(taps.weights[0], k[0]);
    EXPECT_FLOAT_EQ(taps.offsets[0], 0.0f);
    for (std::uint32_t j = 1; j < 6; ++j) {
      EXPECT_FLOAT_EQ(taps.weights[j], k[2 * j - 1] + k[2 * j]);
      // One bilinear read between texels 2j-1 and 2j stands for both: placed by the farther one's
      // share of the pair's weight, it returns them in the right proportion. Equal weights at j =
      // 1 give offset 1.5.
      EXPECT_NEAR(taps.offsets[j], (2 * j - 1) + k[2 * j] / (k[2 * j - 1] + k[2 * j]), 1e-6f);
    }
  }
}

TEST(BlurTapsTest, TheTapCountFollowsTheTruncatedRadius) {
  struct Case {
    float radius;
    std::uint32_t count;
  };
  // 2.9 counts as 2 and keeps two taps, while 3.0 gains a third; 10.99 already has the six taps of
  // radius eleven.
  for (Case c : {Case{0.5f, 2}, Case{1.0f, 2}, Case{2.9f, 2}, Case{3.0f, 3}, Case{5.5f, 4}, Case{7.0f, 5},
                 Case{9.0f, 6}, Case{10.99f, 6}}) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(blurTaps(c.radius).count, c.count);
  }
}

TEST(BlurTapsTest, EveryKernelSumsToOneOverBothSides) {
  // Quarter steps are exact in binary, so the loop reaches 12 without drift and also covers radii
  // past eleven.
  for (float radius = 0.25f; radius <= 12.0f; radius += 0.25f) {
    SCOPED_TRACE(radius);
    float k[kBlurKernelSize];
    blurKernel(radius, k);
    float sum = k[0];
    for (std::uint32_t i = 1; i < kBlurKernelSize; ++i) sum += 2 * k[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    BlurTaps taps = blurTaps(radius);
    float tapSum = taps.weights[0];
    // Sums all six slots whatever the count, so slots past the count must hold usable values too.
    for (std::uint32_t j = 1; j < 6; ++j) tapSum += 2 * taps.weights[j];
    EXPECT_NEAR(tapSum, 1.0f, 1e-6f);
  }
  EXPECT_NEAR(kernelSum(kBaseBlurKernel), 1.0f, 1e-6f);
}

TEST(BlurTapsTest, ASqueezedKernelLeavesTheCellsBeyondTheRadiusEmpty) {
  float k[kBlurKernelSize];
  blurKernel(3.0f, k);
  for (std::uint32_t i = 3; i < kBlurKernelSize; ++i) EXPECT_EQ(k[i], 0.0f) << i;
  // Radius 1: everything in the centre.
  blurKernel(1.0f, k);
  EXPECT_NEAR(k[0], 1.0f, 1e-6f);
  // The empty pairs of radius 1 divide by 0.001, not by zero: they sit a whole texel out.
  BlurTaps taps = blurTaps(1.0f);
  // The offsets run 2, 4, up to 10, the farther texel of each pair; with zero weight such a read
  // adds nothing.
  for (std::uint32_t j = 1; j < 6; ++j) {
    EXPECT_EQ(taps.weights[j], 0.0f);
    EXPECT_FLOAT_EQ(taps.offsets[j], static_cast<float>(2 * j));
  }
}

TEST(DownSampleNameTest, EachRatioHasItsProgramAndTheRestNone) {
  struct Case {
    std::uint32_t w, h, W, H;
    const char* name;
  };
  // Destination size first, then source: 1280x720 into 320x720 is 4x1. Ratios 4x8 and 8x4 have no
  // program, 30 does not divide 64, and a zero size must give null instead of a division by zero.
  const Case cases[] = {
      {640, 360, 1280, 720, "DownSample_2x2"}, {320, 720, 1280, 720, "DownSample_4x1"},
      {64, 32, 64, 64, "DownSample_1x2"},      {64, 16, 64, 64, "DownSample_1x4"},
      {64, 8, 64, 64, "DownSample_1x8"},       {32, 64, 64, 64, "DownSample_2x1"},
      {32, 16, 64, 64, "DownSample_2x4"},      {32, 8, 64, 64, "DownSample_2x8"},
      {16, 32, 64, 64, "DownSample_4x2"},      {16, 16, 64, 64, "DownSample_4x4"},
      {8, 64, 64, 64, "DownSample_8x1"},       {8, 32, 64, 64, "DownSample_8x2"},
      {8, 8, 64, 64, "DownSample_8x8"},        {64, 64, 64, 64, nullptr},
      {16, 8, 64, 64, nullptr},                {8, 16, 64, 64, nullptr},
      {30, 30, 64, 64, nullptr},               {0, 0, 64, 64, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " into " << c.w << "x" << c.h);
    const char* name = downSampleShaderName(c.w, c.h, c.W, c.H);
    if (!c.name) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
  }
}

struct Renderer : IFrameRender {
  void render() override {}
};

TEST(FrameRenderTest, TheNewestRendererDrawsAndDestroyingItRestoresThePrevious) {
  EXPECT_EQ(IFrameRender::head(), nullptr);
  {
    Renderer first;
    EXPECT_EQ(IFrameRender::head(), &first);
    {
      Renderer second;
      EXPECT_EQ(IFrameRender::head(), &second);
      EXPECT_EQ(second.getNext(), &first);
    }
    EXPECT_EQ(IFrameRender::head(), &first);
  }
  EXPECT_EQ(IFrameRender::head(), nullptr);
}

TEST(FrameRenderTest, DestroyingAnOlderRendererKeepsTheNewest) {
  // On the heap, so that they can be destroyed out of order: first the middle of the list, then
  // its tail.
  auto* first = new Renderer;
  auto* second = new Renderer;
  auto* third = new Renderer;
  delete second;
  EXPECT_EQ(IFrameRender::head(), third);
  EXPECT_EQ(third->getNext(), first);
  delete first;
  EXPECT_EQ(IFrameRender::head(), third);
  EXPECT_EQ(third->getNext(), nullptr);
  delete third;
  EXPECT_EQ(IFrameRender::head(), nullptr);
}

TEST(PostPassTest, NoDeviceNoProgramNoPass) {
  EXPECT_EQ(makePostMaterial("Compose"), nullptr);
  // Both pointers are null, so the pass must answer before it reads either.
  EXPECT_FALSE(compose(nullptr, nullptr, 0x20010, 0, 0, true, true));
  EXPECT_FALSE(downSample(nullptr, nullptr));
}

}  // namespace
}  // namespace gfx::system
