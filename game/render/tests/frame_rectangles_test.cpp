// The frame renderer's arithmetic: the 16:9 view and the "Aspect" viewport
// of a back buffer, the split-screen halves, the light averager's ring and
// the shadow direction's correction.
#include <gtest/gtest.h>

#include <cmath>

#include "game/render/frame_render.h"

namespace orn {
namespace {

struct RectCase {
  std::uint32_t width, height;
  platform::gpu::Viewport view, aspect;
};

TEST(FrameRectanglesTest, TheViewIsTheWidest16By9AreaAndTheAspectViewportThreeQuartersOfTheHeight) {
  const RectCase cases[] = {
      {1280, 1024, {0, 152, 1280, 720, 0, 1}, {0, 128, 1280, 768, 0, 1}},
      {1920, 1080, {0, 0, 1920, 1080, 0, 1}, {0, 136, 1920, 808, 0, 1}},
      {2560, 1080, {320, 0, 1920, 1080, 0, 1}, {0, 136, 2560, 808, 0, 1}},
      {1024, 768, {0, 96, 1024, 576, 0, 1}, {0, 96, 1024, 576, 0, 1}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const ViewRectangles r = computeViewRect(c.width, c.height);
    for (const auto& [got, want] : {std::pair{r.view, c.view}, std::pair{r.aspect, c.aspect}}) {
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.minZ, 0.0f);
      EXPECT_EQ(got.maxZ, 1.0f);
    }
  }
}

TEST(FrameRectanglesTest, SplitHalvesGiveTheOddPixelToTheSecondView) {
  const platform::gpu::Viewport whole = {10, 20, 1281, 721, 0, 1};
  platform::gpu::Viewport a, b;
  splitViewport(whole, false, a, b);
  EXPECT_EQ(a.x, 10u);
  EXPECT_EQ(a.width, 640u);
  EXPECT_EQ(b.x, 650u);
  EXPECT_EQ(b.width, 641u);
  EXPECT_EQ(a.height, 721u);
  EXPECT_EQ(b.height, 721u);
  splitViewport(whole, true, a, b);
  EXPECT_EQ(a.y, 20u);
  EXPECT_EQ(a.height, 360u);
  EXPECT_EQ(b.y, 380u);
  EXPECT_EQ(b.height, 361u);
  EXPECT_EQ(b.width, 1281u);
}

TEST(FrameRectanglesTest, TheAveragerKeepsTheLastSixteenSamples) {
  LightDirectionAverager a;
  a.add({2, 0, 0, 0});
  EXPECT_EQ(a.count, 1u);
  EXPECT_FLOAT_EQ(a.average().x, 2.0f);
  for (int i = 1; i < 16; ++i) a.add({0, 0, 0, 0});
  EXPECT_EQ(a.count, 16u);
  EXPECT_FLOAT_EQ(a.average().x, 2.0f / 16);
  // The seventeenth drops the first, the oldest, and the ring wraps.
  a.add({0, 16, 0, 0});
  EXPECT_EQ(a.count, 16u);
  EXPECT_EQ(a.head, 1u);
  EXPECT_FLOAT_EQ(a.average().x, 0.0f);
  EXPECT_FLOAT_EQ(a.average().y, 1.0f);
  for (int i = 0; i < 15; ++i) a.add({0, 0, 0, 0});
  EXPECT_EQ(a.head, 0u);
  a.add({0, 0, 0, 0});
  EXPECT_FLOAT_EQ(a.average().y, 0.0f) << "the sample at slot 0 went again";
}

TEST(FrameRectanglesTest, TheShadowCorrectionTurnsTowardTheLightCameraOnlyWhenTheFitIsPoor) {
  const float kAngle = 1.0471975f;
  const math::Vector4 down = {0, -1, 0, 0};
  math::Vector4 out{};
  bool empty = false;
  // Far from the light: the averager empties.
  EXPECT_FALSE(correctedShadowDirection(down, {0.8f, -0.6f, 0, 0}, 0.1f, 1.0f, kAngle, out, empty));
  EXPECT_TRUE(empty);
  // A good fit, or a quality at the limit, adds nothing.
  EXPECT_FALSE(correctedShadowDirection(down, down, 1.0f, 1.0f, kAngle, out, empty));
  EXPECT_FALSE(empty);
  // Along the light camera's axis there is no plane to turn in.
  EXPECT_FALSE(correctedShadowDirection({0, 0, -1, 0}, {0, 0, -1, 0}, 0.1f, 1.0f, kAngle, out, empty));
  EXPECT_FALSE(empty);
  // Else 60 degrees from (0, 0, -1) toward the averaged direction's side.
  ASSERT_TRUE(correctedShadowDirection(down, down, 0.5f, 1.0f, kAngle, out, empty));
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.y, -std::sin(kAngle), 1e-6f);
  EXPECT_NEAR(out.z, -std::cos(kAngle), 1e-6f);
  EXPECT_EQ(out.w, 0.0f);
}

}  // namespace
}  // namespace orn
