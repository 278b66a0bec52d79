/*
 * Draws real frames and compares the fractions the occlusion queries return with what the geometry
 * predicts; the last case checks the billboard's own pixels. The occlusion cases repeat a
 * measurement over two frames, because a call answers for the one before it. A fresh query
 * therefore gives 0 first, and the second result is the one that carries the measurement.
 */
#include <gtest/gtest.h>

#include "gfx/device/device_lost_handler.h"
#include "gfx/effects/billboard.h"
#include "gfx/effects/occlusion_query.h"
#include "gfx/effects/tests/effects_fixture.h"

namespace gfx {
namespace {

constexpr math::Vector4 kAhead = {0, 0, 10, 0};
constexpr float kNear = 0.1f;  // rasterised edges against the projected area

class OcclusionDrawTest : public testing::EffectsDrawTest {
 protected:
  // Two tests in two frames: the second answers what the first measured.
  float testTwice(OcclusionQuery& query, const math::Vector4& at, float* first = nullptr) {
    float results[2];
    for (float& r : results) {
      begin();
      r = query.testVisibility(camera, at, 2, 2);
      end();
    }
    if (first) *first = results[0];
    return results[1];
  }
};

TEST_F(OcclusionDrawTest, AnOpenRectangleGivesZeroThenAllOfIt) {
  OcclusionQuery query;
  float first = -1;
  EXPECT_NEAR(testTwice(query, kAhead, &first), 1.0f, kNear);
  EXPECT_EQ(first, 0.0f);
}

TEST_F(OcclusionDrawTest, ARectangleBehindAnOccluderGivesNothing) {
  OcclusionQuery query;
  Billboard wall;  // depth written, nearer than the test
  wall.init({0, 0, 5, 0}, 4, 4);
  float results[2];
  for (float& r : results) {
    begin();
    // The wall comes before the test in the frame, since its depth has to be in the buffer when
    // the test shape is drawn. Being 4 wide at distance 5, it hides as much as 8 at distance 10,
    // more than the 2-wide test shape.
    wall.draw(camera);
    r = query.testVisibility(camera, kAhead, 2, 2);
    end();
  }
  EXPECT_NEAR(results[1], 0.0f, 0.02f);
}

TEST_F(OcclusionDrawTest, AHalfOffScreenRectangleCountsOnlyItsVisiblePart) {
  OcclusionQuery query;
  // The right edge of the view at 10 ahead lies at x = -10 tan(fov / 2).
  const math::Vector4 edge = {-4.142136f, 0, 10, 0};
  // The expected value is 1 and not 0.5: the reference count has to cover just the part on the
  // screen, as the samples do.
  EXPECT_NEAR(testTwice(query, edge), 1.0f, kNear);
}

TEST_F(OcclusionDrawTest, AFourSampleTargetCountsFourSamplesAPixel) {
  // Setting 2 makes samplesOfMultisample return 4, so the reference count is four times the
  // projected pixel area.
  rhw::RenderTarget* color = rhw::createRenderTarget(kSize, kSize, 0, 2, 0);
  rhw::RenderTarget* depth = rhw::createRenderTarget(kSize, kSize, kFormatD24S8, 2, 0);
  ASSERT_NE(color, nullptr);
  ASSERT_NE(depth, nullptr);
  OcclusionQuery query;
  float results[2];
  for (float& r : results) {
    begin(color, depth);
    r = query.testVisibility(camera, kAhead, 2, 2);
    end();
  }
  EXPECT_NEAR(results[1], 1.0f, kNear);
  color->destroy();
  depth->destroy();
  delete color;
  delete depth;
}

TEST_F(OcclusionDrawTest, NothingIsMeasuredWhileTheDeviceIsLost) {
  OcclusionQuery query;
  EXPECT_NEAR(testTwice(query, kAhead), 1.0f, kNear);
  // With the handles released, ending a test marks its query invalid and the results are 0; the
  // reset creates new handles, and the second test after it measures again.
  ASSERT_EQ(win32::DeviceLostHandler::onDeviceLost(), 0);
  EXPECT_EQ(testTwice(query, kAhead), 0.0f);
  ASSERT_EQ(win32::DeviceLostHandler::onDeviceReset(), 0);
  EXPECT_NEAR(testTwice(query, kAhead), 1.0f, kNear);
}

TEST_F(OcclusionDrawTest, ARectangleBehindTheCameraInvalidatesBoth) {
  OcclusionQuery query;
  EXPECT_NEAR(testTwice(query, kAhead), 1.0f, kNear);
  begin();
  // This call also discards the good measurement made just before it.
  EXPECT_EQ(query.testVisibility(camera, {0, 0, -10, 0}, 2, 2), 0.0f);
  EXPECT_EQ(query.testVisibility(camera, kAhead, 2, 2), 0.0f);  // the one before measured nothing
  end();
}

TEST_F(OcclusionDrawTest, TheFrameQueryCountsTheWholeTargetAndRefusesATestInside) {
  OcclusionQuery query;
  float results[2];
  for (float& r : results) {
    begin();
    query.beginFrameQuery();
    EXPECT_EQ(query.testVisibility(camera, kAhead, 2, 2), 0.0f);
    Billboard full;  // covers the target
    // The view is about 8.3 units across at this distance, so 40 by 40 overfills it.
    full.init(kAhead, 40, 40);
    full.draw(camera);
    r = query.endFrameQuery();
    end();
  }
  EXPECT_EQ(results[0], 0.0f);
  EXPECT_NEAR(results[1], 1.0f, 0.01f);
}

TEST_F(OcclusionDrawTest, ABillboardFacesTheCameraAtItsCentreAndSize) {
  Billboard billboard;
  billboard.setColor(0xFF40C080);
  // 2 x 2 at 10 ahead spans 2 / (20 tan(fov / 2)) of the view: 15.45 of 64 pixels.
  billboard.init(kAhead, 2, 2);
  begin();
  billboard.draw(camera);
  end();
  platform::gpu::testing::Image image = read();
  std::uint32_t covered = 0;
  for (std::uint32_t y = 0; y < kSize; ++y)
    for (std::uint32_t x = 0; x < kSize; ++x) covered += image.at(x, y) == 0xFF40C080;
  // The square of 15.45 is about 239 pixels; the tolerance of 32 allows for roughly one row and
  // one column of edge pixels.
  EXPECT_NEAR(covered, 15.45 * 15.45, 2 * 16);
  EXPECT_EQ(image.at(32, 32), 0xFF40C080u);
  // Half of 15.45 is about 7.7, so the square runs from about 24.3 to 39.7 and pixel 22 lies just
  // outside it.
  EXPECT_EQ(image.at(32, 22), kClear);
  EXPECT_EQ(image.at(22, 32), kClear);
}

}  // namespace
}  // namespace gfx
