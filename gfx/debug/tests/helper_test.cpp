/*
 * Fills the debug shape queue through the static adders and reads the records back through the
 * singleton. The queue is process-wide state, so the fixture destroys the helper after each test
 * and the table-driven tests also do so after each case. Payloads are read as raw floats or bytes,
 * which pins their layout as well as their values. Nothing is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/debug/helper.h"

namespace debug {
namespace {

const r3dV kOrigin{0, 0, 0};

class HelperTest : public ::testing::Test {
 protected:
  // Tests that loop over cases have already destroyed their last helper, so this also runs when
  // none exists.
  void TearDown() override { Helper::destroy(); }
  Helper& make(std::uint32_t capacity = Helper::kDefaultCapacity) {
    EXPECT_TRUE(Helper::create(capacity));
    return *Helper::get();
  }
  // The index must be below count(), since record answers null beyond it. For a line, floats 0 to
  // 2 are the start and 3 to 5 the end.
  const float* floats(std::uint32_t i) { return reinterpret_cast<const float*>(Helper::get()->record(i)->payload); }
};

TEST_F(HelperTest, AddsBeforeTheHelperExistsDoNothing) {
  Helper::addLine(kOrigin, {1, 0, 0}, 0xFFFFFFFF, 0);
  Helper::addText("label", 0xFFFFFFFF, 10, kOrigin);
  Helper::addCone({kOrigin, {0, 0, 1}, 5, 90}, 0xFFFFFFFF, 0);
  EXPECT_EQ(make().count(), 0u);
  EXPECT_EQ(Helper::get()->capacity(), Helper::kDefaultCapacity);
}

// With room for two, the line and the box stay as they were and the later sphere and text are
// dropped; nothing queued is overwritten.
TEST_F(HelperTest, AFullQueueDropsTheShape) {
  Helper& h = make(2);
  Helper::addLine(kOrigin, {1, 0, 0}, 1, 0);
  Helper::addBox({kOrigin, {1, 1, 1}}, 2, 0, 0);
  Helper::addSphere(kOrigin, 1, 3, 0, 0, 0);
  Helper::addText("x", 4, 1, kOrigin);
  EXPECT_EQ(h.count(), 2u);
  EXPECT_EQ(h.record(0)->color, 1u);
  EXPECT_EQ(h.record(1)->color, 2u);
  EXPECT_EQ(h.record(2), nullptr);
}

TEST_F(HelperTest, RecordsCarryTheirKindFlagsAndPayload) {
  Helper& h = make();
  Helper::addLine({1, 2, 3}, {4, 5, 6}, 0xFF102030, 7);
  Helper::addBox({{1, 1, 1}, {2, 2, 2}}, 0xFF000001, 8, 9);
  // This overload takes flag2, param2 and flag1 after the colour, so 5 is flag2 and 6 is param2,
  // while param1 becomes 1.
  Helper::addSphere({1, 2, 3}, 4.5f, 0xFF000002, 5, 6, 0);
  ASSERT_EQ(h.count(), 3u);
  const ShapeRecord& line = *h.record(0);
  EXPECT_EQ(line.kind, kShapeLine);
  EXPECT_EQ(line.flag1, 7);
  // addLine has no argument for the second flag; its records carry 1 there.
  EXPECT_EQ(line.flag2, 1);
  EXPECT_EQ(floats(0)[0], 1.0f);
  EXPECT_EQ(floats(0)[5], 6.0f);
  EXPECT_EQ(h.record(1)->kind, kShapeBox);
  // addBox takes flag2 before flag1, so the 8 and 9 passed above land in the opposite order to the
  // fields.
  EXPECT_EQ(h.record(1)->flag1, 9);
  EXPECT_EQ(h.record(1)->flag2, 8);
  EXPECT_EQ(h.record(2)->kind, kShapeSphere);
  EXPECT_EQ(h.record(2)->param1, 1u);
  EXPECT_EQ(h.record(2)->param2, 6u);
  EXPECT_EQ(h.record(2)->flag2, 5);
  EXPECT_EQ(floats(2)[3], 4.5f);
}

TEST_F(HelperTest, ATextIsCutTo255CharactersAndItsDistanceSquared) {
  Helper& h = make();
  const std::string text(300, 't');
  Helper::addText(text.c_str(), 0xFFFFFFFF, 3.0f, {1, 2, 3});
  ASSERT_EQ(h.count(), 1u);
  EXPECT_EQ(h.record(0)->kind, kShapeText);
  // The text starts 12 bytes into the payload and takes 256 with its final zero, which puts the
  // squared distance at offset 268.
  const char* stored = reinterpret_cast<const char*>(h.record(0)->payload) + 12;
  EXPECT_EQ(std::string(stored), text.substr(0, 255));
  float distance;
  std::memcpy(&distance, stored + 256, sizeof distance);
  EXPECT_EQ(distance, 9.0f);
}

TEST_F(HelperTest, AConeOf30DegreesHasNoPointsBetweenItsEdges) {
  struct Case {
    float angle;
    // Five lines are the minimum, even at 0 degrees. Past 30, each further 30 degrees begun adds
    // two: 31 and 60 give 7, 61 gives 9.
    std::uint32_t lines;
  } cases[] = {{30, 5}, {31, 7}, {60, 7}, {61, 9}, {0, 5}};
  for (const Case& c : cases) {
    Helper& h = make();
    Helper::addCone({kOrigin, {0, 0, 1}, 10, c.angle}, 0xFFFFFFFF, 0);
    EXPECT_EQ(h.count(), c.lines) << c.angle;
    Helper::destroy();
  }
}

TEST_F(HelperTest, AConeFansOutInTheHorizontalPlane) {
  Helper& h = make();
  Helper::addCone({kOrigin, {0, 0, 1}, 10, 90}, 0xFFFFFFFF, 0);
  for (std::uint32_t i = 0; i < h.count(); ++i) {
    // Floats 1 and 4 are the heights of the two ends, so both must stay at the origin's height.
    EXPECT_NEAR(floats(i)[1], 0.0f, 1e-5f);
    EXPECT_NEAR(floats(i)[4], 0.0f, 1e-5f);
    float r = std::hypot(floats(i)[3], floats(i)[5]);
    EXPECT_NEAR(r, 10.0f, 1e-3f) << i;  // every line ends on the arc
  }
  // The last two lines are the edges at 45 degrees either side.
  EXPECT_NEAR(std::fabs(floats(h.count() - 1)[3]), 10 * std::sqrt(0.5f), 1e-3f);
}

TEST_F(HelperTest, VolumesBecomeTheirShapes) {
  struct Case {
    std::uint32_t type;
    std::uint32_t kind;  // 0: nothing added
  } cases[] = {{1, kShapeBox}, {2, kShapeTransformed}, {3, kShapeWords5}, {4, kShapeSphere},
               {6, kShapeWords12}, {5, 0}, {0, 0}, {99, 0}};
  for (const Case& c : cases) {
    Helper& h = make();
    Volume v{};
    v.type = c.type;
    Helper::addVolume(v, 0xFFFFFFFF, 2, 3);
    ASSERT_EQ(h.count(), c.kind ? 1u : 0u) << c.type;
    if (c.kind) {
      EXPECT_EQ(h.record(0)->kind, c.kind);
    }
    if (c.kind == kShapeSphere) {
      // Only the sum of the two parameters is checked, so how the 8 is split between them stays
      // open here.
      EXPECT_EQ(h.record(0)->param1 + h.record(0)->param2, 8u);
    }
    Helper::destroy();
  }
}

TEST_F(HelperTest, AxesRaysCrossesAndCircles) {
  Helper& h = make();
  // The rows are the X, Y and Z axes and then the position, so the red line runs from (5, 6, 7) to
  // z = 7 + 1 * 2 = 9.
  r3dMATR m{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {5, 6, 7, 1}}};
  Helper::addAxes(m, 2, 0);
  ASSERT_EQ(h.count(), 3u);
  EXPECT_EQ(h.record(0)->color, 0xFFFF0000u);
  EXPECT_EQ(h.record(1)->color, 0xFF00FF00u);
  EXPECT_EQ(h.record(2)->color, 0xFF0000FFu);
  EXPECT_EQ(floats(0)[0], 5.0f);
  EXPECT_EQ(floats(0)[5], 9.0f);  // along the X axis (0, 0, 1) times 2
  Helper::addRay({1, 1, 1}, {0, 1, 0}, 3, 0xFFFFFFFF, 0);
  EXPECT_EQ(floats(3)[4], 4.0f);
  Helper::addCross(kOrigin, 1, 0xFFFFFFFF, 0);
  Helper::addCircle(0.5f, 0.5f, 0.1f, 0xFFFFFFFF, 8);
  // Three axes and one ray make 4, the cross adds 3 and the circle 8. Record 7 is therefore the
  // circle's first segment.
  EXPECT_EQ(h.count(), 4u + 3u + 8u);
  EXPECT_EQ(h.record(7)->kind, kShapeScreenLine);
}

}  // namespace
}  // namespace debug
