// The post effects drawn on llvmpipe over a 256 x 144 view of one bright
// square on grey, against the CPU working through the same programs (down-
// sample, bright pass, blur, compose, colour correction) on the same
// image; the radial blur's streaks; and a frame loop that allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/render/tests/frame_draw_fixture.h"
#include "gfx/post/blur_taps.h"
#include "malloc_counter.h"

namespace orn {
namespace {

using platform::gpu::testing::Image;
using testing::FrameDrawTest;

constexpr std::uint32_t kW = 256, kH = 144;
constexpr std::uint32_t kGrey = 0xFF606060, kBright = 0xFFF0F0F0;
// The square in pixels, centred on the view.
constexpr std::uint32_t kLeft = 112, kRight = 144, kTop = 56, kBottom = 88;
// Per colour channel, between the drawn chain and the CPU's.
constexpr float kTolerance = 3.0f / 255;

struct C4 {
  float r = 0, g = 0, b = 0, a = 0;
};
C4 operator+(C4 p, C4 q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
C4 operator*(C4 p, float k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }
C4 mix(C4 p, C4 q, float t) { return p + (q + p * -1) * t; }
float sat(float v) { return std::clamp(v, 0.0f, 1.0f); }
C4 sat(C4 c) { return {sat(c.r), sat(c.g), sat(c.b), sat(c.a)}; }
C4 unpack(std::uint32_t argb) {
  return {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}

// An RGBA8 target's image as the CPU holds it; reads clamp to the edge.
struct Plane {
  std::uint32_t w = 0, h = 0;
  std::vector<C4> p;
  Plane(std::uint32_t width, std::uint32_t height) : w(width), h(height), p(width * height) {}
  C4 at(int x, int y) const {
    return p[std::clamp(y, 0, static_cast<int>(h) - 1) * w + std::clamp(x, 0, static_cast<int>(w) - 1)];
  }
  C4& at(std::uint32_t x, std::uint32_t y) { return p[y * w + x]; }
  // A linear read at texture coordinates, texel centres at half steps.
  C4 sample(float u, float v) const {
    const float x = u * w - 0.5f, y = v * h - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
  }
  // Written into an 8-bit target.
  void store() {
    for (C4& c : p) {
      c = sat(c);
      c = {std::round(c.r * 255) / 255, std::round(c.g * 255) / 255, std::round(c.b * 255) / 255,
           std::round(c.a * 255) / 255};
    }
  }
};

// Each pixel of a w x h pass from its texture coordinate.
template <typename F>
Plane pass(std::uint32_t w, std::uint32_t h, F&& pixel) {
  Plane out(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) out.at(x, y) = pixel((x + 0.5f) / w, (y + 0.5f) / h, x, y);
  out.store();
  return out;
}

Plane sceneImage() {
  return pass(kW, kH, [](float, float, std::uint32_t x, std::uint32_t y) {
    return unpack(x >= kLeft && x < kRight && y >= kTop && y < kBottom ? kBright : kGrey);
  });
}

Plane downSample4x4(const Plane& s) {
  const float dx = 1.0f / s.w, dy = 1.0f / s.h;
  return pass(s.w / 4, s.h / 4, [&](float u, float v, auto, auto) {
    return (s.sample(u + dx, v + dy) + s.sample(u - dx, v - dy) + s.sample(u + dx, v - dy) +
            s.sample(u - dx, v + dy)) *
           0.25f;
  });
}

Plane downSample2x2(const Plane& s) {
  return pass(s.w / 2, s.h / 2, [&](float u, float v, auto, auto) { return s.sample(u, v); });
}

Plane brightPass(const Plane& s, float threshold, float scale) {
  return pass(s.w, s.h, [&](float u, float v, auto, auto) {
    const C4 c = s.sample(u, v);
    const float k = (0.24f * c.r + 0.55f * c.g + 0.21f * c.b - threshold) * scale * c.a;
    C4 out = sat(C4{c.r * k, c.g * k, c.b * k, 0});
    out.a = 1;
    return out;
  });
}

Plane blur(const Plane& s, float radius, float dx, float dy) {
  const gfx::system::BlurTaps taps = gfx::system::blurTaps(radius);
  return pass(s.w, s.h, [&](float u, float v, auto, auto) {
    C4 sum = s.sample(u, v) * taps.weights[0];
    for (std::uint32_t j = 1; j < taps.count; ++j) {
      const float ou = taps.offsets[j] * dx / s.w, ov = taps.offsets[j] * dy / s.h;
      sum = sum + (s.sample(u + ou, v + ov) + s.sample(u - ou, v - ov)) * taps.weights[j];
    }
    return sum;
  });
}

// The radial program: the centre and ten taps along the ray to the screen centre.
Plane radialBlur(const Plane& s, const float (&steps)[10]) {
  return pass(s.w, s.h, [&](float u, float v, auto, auto) {
    const float dx = 0.5f - u, dy = 0.5f - v, r = std::hypot(dx, dy);
    C4 sum = s.sample(u, v);
    for (float k : steps) sum = sum + s.sample(u + (r > 0 ? dx / r : 0) * k, v + (r > 0 ? dy / r : 0) * k);
    return sum * (1.0f / 11);
  });
}

// The compose with the depth at the far plane: the bloom in full, the
// layers by the distance from the centre, tinted by the plane colour.
Plane composeColorize(const Plane& bloom, const Plane& scene, const Plane& radial, float k, float tint) {
  return pass(scene.w, scene.h, [&](float u, float v, std::uint32_t x, std::uint32_t y) {
    const C4 layers = mix(scene.at(x, y), radial.sample(u, v), std::hypot(0.5f - u, 0.5f - v) * k);
    C4 c = sat((bloom.sample(u, v) + layers) * tint);
    c.a = 1;
    return c;
  });
}

Plane colorCorrection(const Plane& s, const math::Vector4& a, const math::Vector4& b, float saturate,
                      const math::Vector4& m) {
  auto segment = [](float x, float from, float to, float rise) { return sat((x - from) / (to - from)) * rise; };
  return pass(s.w, s.h, [&](float, float, std::uint32_t x, std::uint32_t y) {
    const C4 c = s.at(x, y);
    const float l = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b + c.a;
    auto curve = [&](float q) {
      q = q + saturate * (l - q);
      return b.x + segment(q, a.x, a.y, b.y - b.x) + segment(q, a.y, a.z, b.z - b.y) + segment(q, a.z, a.w, b.w - b.z);
    };
    return C4{curve(c.r) * m.x, curve(c.g) * m.y, curve(c.b) * m.z, c.a};
  });
}

int worstDistance(const Image& image, const Plane& want, std::uint32_t* wrong) {
  int worst = 0;
  *wrong = 0;
  for (std::uint32_t y = 0; y < want.h; ++y)
    for (std::uint32_t x = 0; x < want.w; ++x) {
      const C4 got = unpack(image.at(x, y)), w = want.at(static_cast<int>(x), static_cast<int>(y));
      const float d = std::max({std::fabs(got.r - w.r), std::fabs(got.g - w.g), std::fabs(got.b - w.b)});
      worst = std::max(worst, static_cast<int>(std::lround(d * 255)));
      if (d > kTolerance && ++*wrong <= 5)
        ADD_FAILURE() << x << ", " << y << ": got " << got.r << " " << got.g << " " << got.b << " want " << w.r << " "
                      << w.g << " " << w.b;
    }
  return worst;
}

class PostEffectsDrawTest : public FrameDrawTest {
 protected:
  static constexpr float kThreshold = 0.5f, kGlowScale = 2.0f, kGlowRadius = 1.5f;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(kW, kH, true));
    option("Aspect", 0);
    preset_.glowTreshold = kThreshold;
    preset_.glowScale = kGlowScale;
    preset_.glowRadius = kGlowRadius;
    preset_.nearPlaneModificator = 0xFF808080;
    preset_.farPlaneModificator = 0xFF000000;
    preset_.additionalModificator = 0;
    preset_.colorRangeMultiplicator = 1;
    preset_.depthRange = 100;
    preset_.depthBloomRange = 1;
    game::RenderSettings::get()->exposure = 1;
    source_.layers[0].opaque.clear();
    source_.casters.clear();
    source_.sceneDraw = [this] {
      drawRectangle(kGrey, 0, 0, 1, 1);
      drawRectangle(kBright, float(kLeft) / kW, float(kTop) / kH, float(kRight) / kW, float(kBottom) / kH);
    };
  }

  static constexpr float kTint = 2 * 128 / 255.0f;
};

TEST_F(PostEffectsDrawTest, TheChainIsBloomOverTheSceneTintedByTheNearPlaneColour) {
  const Image image = draw();
  save(image, "post_bloom");
  const Plane scene = sceneImage(), quarter = downSample4x4(scene), eighth = downSample2x2(quarter);
  const Plane bright = brightPass(eighth, kThreshold, kGlowScale);
  const Plane bloom = blur(blur(bright, kGlowRadius, 1, 0), kGlowRadius, 0, 1);
  const Plane want = composeColorize(bloom, scene, quarter, 0, kTint);
  std::uint32_t wrong = 0;
  const int worst = worstDistance(image, want, &wrong);
  EXPECT_EQ(wrong, 0u) << "worst " << worst << "/255";
  // The bloom reaches past the square's edge.
  EXPECT_GT(unpack(image.at(kRight + 2, (kTop + kBottom) / 2)).r, unpack(kGrey).r * kTint + 4 / 255.0f);
}

TEST_F(PostEffectsDrawTest, SlowMotionAddsTheBloomToTheSceneAndCorrectsTheColours) {
  source_.slowMotion = 1;
  source_.slowMotionA = {0.1f, 0.35f, 0.6f, 0.9f};
  source_.slowMotionB = {0.05f, 0.3f, 0.7f, 0.95f};
  preset_.colorModificatorR = 0.9f;
  preset_.colorModificatorG = 1.0f;
  preset_.colorModificatorB = 0.8f;
  const Image image = draw();
  save(image, "post_slow_motion");

  const Plane scene = sceneImage(), quarter = downSample4x4(scene), eighth = downSample2x2(quarter);
  // Under full slow motion the threshold is 0.5 whatever the preset's.
  const Plane bloom = blur(blur(brightPass(eighth, 0.5f, kGlowScale), kGlowRadius, 1, 0), kGlowRadius, 0, 1);
  // The additive compose adds the colours and leaves an alpha of 0, which
  // the correction's grey level then counts.
  const Plane composed = pass(kW, kH, [&](float u, float v, std::uint32_t x, std::uint32_t y) {
    C4 c = scene.at(static_cast<int>(x), static_cast<int>(y)) + bloom.sample(u, v);
    c.a = 0;
    return c;
  });
  const Plane want = colorCorrection(composed, source_.slowMotionA, source_.slowMotionB, 2.0f / 3,
                                     {0.9f, 1.0f, 0.8f, 0});
  std::uint32_t wrong = 0;
  const int worst = worstDistance(image, want, &wrong);
  EXPECT_EQ(wrong, 0u) << "worst " << worst << "/255";
}

TEST_F(PostEffectsDrawTest, ARadialBlurStreaksTheSquareOutwardSymmetrically) {
  const Image still = draw();
  preset_.blurDist = 0.5f;
  preset_.blurStrength = 1.5f;
  preset_.blurSize = 5;
  preset_.blurVelocity = 4;
  preset_.blurMaxValue = 10;
  source_.radialBlurs[0] = 1;
  const Image streaked = draw();
  save(streaked, "post_radial_blur");
  const PostParameters& p = frame().lastPostParameters();
  ASSERT_TRUE(p.radial);
  ASSERT_EQ(p.samples, 10);
  // The drawn image against the CPU's, and symmetric about both centre lines.
  const Plane scene = sceneImage(), quarter = downSample4x4(scene), eighth = downSample2x2(quarter);
  const float steps[10] = {p.factor1A.x, p.factor1A.y, p.factor1A.z, p.factor1A.w, p.factor1B.x,
                           p.factor2A.x, p.factor2A.y, p.factor2A.z, p.factor2A.w, p.factor2B.x};
  const Plane bloom = blur(blur(brightPass(eighth, kThreshold, kGlowScale), kGlowRadius, 1, 0), kGlowRadius, 0, 1);
  const Plane want = composeColorize(bloom, scene, radialBlur(quarter, steps), p.k, kTint);
  std::uint32_t wrong = 0;
  const int worst = worstDistance(streaked, want, &wrong);
  EXPECT_EQ(wrong, 0u) << "worst " << worst << "/255";
  int asymmetry = 0;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int shift : {0, 8, 16}) {
        const int here = static_cast<int>(streaked.at(x, y) >> shift & 0xFF);
        asymmetry = std::max({asymmetry, std::abs(here - static_cast<int>(streaked.at(kW - 1 - x, y) >> shift & 0xFF)),
                              std::abs(here - static_cast<int>(streaked.at(x, kH - 1 - y) >> shift & 0xFF))});
      }
  EXPECT_LE(asymmetry, 1);
  // Outside the square, along the rays from the centre, the streaks are lighter than the still image.
  for (auto [x, y] : {std::pair{kRight + 6, (kTop + kBottom) / 2}, {kLeft - 7, (kTop + kBottom) / 2},
                      {kRight + 6, kBottom + 6}, {(kLeft + kRight) / 2, kTop - 7}})
    EXPECT_GT(streaked.at(x, y) & 0xFF, still.at(x, y) & 0xFF) << x << ", " << y;
}

TEST_F(PostEffectsDrawTest, AFrameLoopWithEveryEffectAllocatesNothingAfterTheFirstFrame) {
  preset_.blurDist = 0.5f;
  preset_.blurStrength = 1.5f;
  preset_.blurSize = 5;
  preset_.blurVelocity = 4;
  preset_.blurMaxValue = 10;
  source_.radialBlurs[0] = source_.radialBlurs[1] = 1;
  source_.split = true;
  std::uint64_t allocations = 0;
  // Two frames to make the materials of both endings of the chain, then 101.
  for (int i = -2; i < 101; ++i) {
    // Every other frame in slow motion.
    source_.slowMotion = i % 2 ? 0.5f : 0.0f;
    const std::uint64_t before = memtest::allocationCount();
    frame().render();
    gfx::system::RenderDevice::get()->present();
    if (i >= 0) allocations += memtest::allocationCount() - before;
  }
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace orn
