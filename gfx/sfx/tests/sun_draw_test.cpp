/*
 * Renders suns into a small image and checks pixels, besides testing the shine formula on its own.
 * The fixture holds one sun and its flares; a test adjusts them, calls load to bind textures and
 * make the queries, then draws frames. A query's first frame shows nothing, so tests that look for
 * light draw one frame and examine a later one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gfx/effects/tests/effects_fixture.h"
#include "gfx/scene/camera.h"
#include "gfx/sfx/sun.h"

namespace sfx {
namespace {

using gfx::testing::EffectsDrawTest;
using platform::gpu::testing::Image;

int channel(std::uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }

class SunDrawTest : public EffectsDrawTest {
 protected:
  void SetUp() override {
    EffectsDrawTest::SetUp();
    setDirection(0, 0, 1);
    sun_.sunShineDistance = 100;
    sun_.sunShineSize = 20;
    sun_.sunSize = 5;
    sun_.color = 0xFFFF0000;
  }
  void TearDown() override {
    // Frees the queries before the base fixture is torn down.
    Sun::undo(&sun_);
    EffectsDrawTest::TearDown();
  }

  void setDirection(float x, float y, float z) {
    float n = std::sqrt(x * x + y * y + z * z);
    sun_.direction[0] = x / n, sun_.direction[1] = y / n, sun_.direction[2] = z / n, sun_.direction[3] = 0;
  }
  void load(std::vector<LensFlare> flares = {}) {
    flares_ = std::move(flares);
    // The sun only points into flares_, so resizing the vector later means setting pointer and
    // count again.
    sun_.lensFlares = flares_.data();
    sun_.lensFlareCount = static_cast<std::uint32_t>(flares_.size());
    Sun::pass(&sun_);
  }
  Image frame(std::uint32_t view = 0) {
    begin();
    renderSun(sun_, camera, view);
    end();
    return read();
  }
  // The pixel a world point lands on.
  std::uint32_t at(const Image& image, const math::Vector4& point) {
    math::Vector4 p = camera.projectToScreen(point, kSize, kSize);
    // Clamped so that a point on the far border still reads a pixel inside the image.
    auto x = std::min<std::uint32_t>(static_cast<std::uint32_t>(p.x), kSize - 1);
    auto y = std::min<std::uint32_t>(static_cast<std::uint32_t>(p.y), kSize - 1);
    return image.at(x, y);
  }

  Sun sun_{};
  std::vector<LensFlare> flares_;
};

// The cases cover the clamp too: x 3 at depth 1 gives 1 - 3 = -2, raised to 0, hence 0.3. Depths 0
// and -2 take the branch that avoids the division.
TEST(SunShine, FallsFromTheCentreToTheEdgeAndStaysThereBehind) {
  const struct {
    float x, y, depth, factor;
  } cases[] = {{0, 0, 1, 0.8f},   {0.5f, 0, 1, 0.55f}, {0, -1, 1, 0.3f}, {3, 0, 1, 0.3f},
               {0, 2, 4, 0.55f},  {0, 0, 0, 0.3f},     {0, 0, -2, 0.3f}};
  for (const auto& c : cases) EXPECT_NEAR(shineFactor(c.x, c.y, c.depth), c.factor, 1e-6f) << c.x << " " << c.depth;
}

TEST_F(SunDrawTest, TheFirstFrameShowsNothingThenTheCentreShinesAtEightTenths) {
  load();
  Image first = frame();
  EXPECT_EQ(first.at(32, 32) & 0xFFFFFF, 0u);
  EXPECT_EQ(first.at(5, 32) & 0xFFFFFF, 0u);
  Image second = frame();
  // The shine alone is white at 0.8; the red disc adds its red at 0.8 over it.
  std::uint32_t shine = second.at(32, 42), disc = second.at(32, 32);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(shine, shift), 204, 16) << shift;
  // Red saturates, 204 from the shine plus 204 from the disc, while green stays at the shine's 204
  // because the disc is pure red.
  EXPECT_EQ(channel(disc, 16), 255);
  EXPECT_NEAR(channel(disc, 8), 204, 16);
  EXPECT_EQ(second.at(1, 1) & 0xFFFFFF, 0u);  // outside the shine
}

TEST_F(SunDrawTest, TheDiscFollowsTheDirection) {
  setDirection(0.25f, 0.1f, 1);
  // With no shine, the light at the sun's place comes from the disc alone and the image centre can
  // be expected black.
  sun_.sunShineSize = 0;
  load();
  frame();
  Image image = frame();
  math::Vector4 s = {sun_.direction[0] * 100, sun_.direction[1] * 100, sun_.direction[2] * 100, 0};
  math::Vector4 p = camera.projectToScreen(s, kSize, kSize);
  // Makes sure the disc is well off the centre, or the black centre checked below would prove
  // nothing.
  ASSERT_GT(std::fabs(p.x - 32), 8.0f);
  EXPECT_GT(channel(at(image, s), 16), 60);
  EXPECT_EQ(image.at(32, 32) & 0xFFFFFF, 0u);
}

TEST_F(SunDrawTest, FlaresLieOnTheLineFromTheCentreTowardsTheSun) {
  setDirection(0.3f, 0, 1);
  sun_.sunShineSize = 0;
  sun_.sunSize = 0;
  // Loaded without flares, so pass resolves no flare textures; the flares are added by hand
  // afterwards.
  load({});
  flares_.resize(3);
  const float places[] = {0, 0.5f, 1};
  const std::uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) {
    flares_[i].position = places[i];
    flares_[i].size = 0.3f;
    flares_[i].color = colors[i];
  }
  sun_.lensFlares = flares_.data();
  sun_.lensFlareCount = 3;
  frame();
  Image image = frame();
  // The same end points drawFlare computes, for an eye at the origin looking along positive z.
  const math::Vector4 p0 = {0, 0, 10, 0};
  const math::Vector4 p1 = {sun_.direction[0] * 10, sun_.direction[1] * 10, sun_.direction[2] * 10, 0};
  for (int i = 0; i < 3; ++i) {
    float t = places[i];
    math::Vector4 c = {(1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y, (1 - t) * p0.z + t * p1.z, 0};
    std::uint32_t pixel = at(image, c);
    int lit = 16 - 8 * i;  // red, green, blue
    // Full visibility keeps the channel at 255, and alpha 0x26 scales it to 255 * 38 / 255 = 38,
    // which is 0x26.
    EXPECT_NEAR(channel(pixel, lit), 0x26, 3) << i;
    for (int shift : {0, 8, 16})
      if (shift != lit) {
        // Exactly zero, since the flares do not overlap and the zero-sized shine and disc add no
        // light.
        EXPECT_EQ(channel(pixel, shift), 0) << i << " " << shift;
      }
  }
}

TEST_F(SunDrawTest, EachViewHasItsOwnQuery) {
  load();
  // Primes the query of view 0 only; the first frame of view 1 below is black although view 0
  // already shines.
  frame(0);
  EXPECT_GT(channel(frame(0).at(32, 42), 8), 150);
  EXPECT_EQ(frame(1).at(32, 42) & 0xFFFFFF, 0u);  // the second view's first test
  EXPECT_GT(channel(frame(1).at(32, 42), 8), 150);
}

TEST_F(SunDrawTest, ASunBehindTheCameraDrawsNothing) {
  setDirection(0, 0, -1);
  load();
  frame();
  // Taken from the second frame, so that black is not just the effect of a query's first test.
  Image image = frame();
  // Samples every seventh pixel in both directions rather than the whole image.
  for (std::uint32_t y = 0; y < kSize; y += 7)
    for (std::uint32_t x = 0; x < kSize; x += 7) EXPECT_EQ(image.at(x, y) & 0xFFFFFF, 0u) << x << " " << y;
}

}  // namespace
}  // namespace sfx
