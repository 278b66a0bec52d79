/*
 * Runs the scalar helpers over small tables of worked cases: wrapping into a range, 2x2 linear
 * solves, stepping an angle toward a target, and finding one real root of a cubic. Roots are
 * checked by putting them back into the polynomial, so the test need not say which root comes back
 * when there are several.
 */
#include "math/scalar/scalar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ScalarTest, WrapToRange) {
  // The range is half-open: 360 wraps to 0, and 725 loses two turns to give 5.
  struct Case {
    float value, low, high, expected;
  } cases[] = {
      {370, 0, 360, 10}, {-10, 0, 360, 350}, {360, 0, 360, 0}, {725, 0, 360, 5},
      {5, 5, 5, 5 - 1e-6f}, {0.5f, -1, 1, 0.5f}, {1.5f, -1, 1, -0.5f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(math::wrapToRange(c.value, c.low, c.high), c.expected) << c.value;
}

TEST(ScalarTest, Solve2x2AndItsTolerantForm) {
  float x = 0, y = 0;
  // The equations are 2x + y = 5 and x + 3y = 10, with determinant 5.
  ASSERT_TRUE(math::solve2x2(2, 1, 1, 3, 5, 10, &x, &y));
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 3.0f);
  EXPECT_FALSE(math::solve2x2(1, 2, 2, 4, 1, 1, &x, &y));

  // A determinant of 1e-7.
  x = y = -7;
  // The tolerant form refuses this determinant and leaves the outputs alone, which the -7 values
  // reveal.
  EXPECT_FALSE(math::solve2x2Tolerant(1e-7f, 0, 0, 1, 1, 1, &x, &y));
  EXPECT_EQ(x, -7);
  EXPECT_TRUE(math::solve2x2(1e-7f, 0, 0, 1, 1e-7f, 1, &x, &y));
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  EXPECT_TRUE(math::solve2x2Tolerant(2, 1, 1, 3, 5, 10, &x, &y));
  EXPECT_FLOAT_EQ(x, 1.0f);
}

TEST(ScalarTest, ApproachAngleDeg) {
  // The step takes the shorter way round: 350 to 10 goes up to 355, and 10 to 350 goes down to 5.
  // A tie of 180 goes up, and a step longer than the gap lands on the target.
  struct Case {
    float current, target, step, expected;
  } cases[] = {
      {350, 10, 5, 355}, {10, 350, 5, 5}, {0, 180, 5, 5}, {10, 12, 5, 12},
      {350, 10, 30, 10}, {10, 350, 30, 350}, {-10, 20, 5, 355}, {720, 0, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(math::approachAngleDeg(c.current, c.target, c.step), c.expected, 1e-3f)
        << c.current << " -> " << c.target;
  for (float a = -725; a < 725; a += 12.5f) {
    float r = math::approachAngleDeg(a, 33, 1);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 360.0f);
  }
}

float cubic(float a, float b, float c, float d, float t) { return ((a * t + b) * t + c) * t + d; }

TEST(ScalarTest, SolveCubicReal) {
  // A leading coefficient this small yields 0 as a fallback, not a root: the polynomial is 3
  // there.
  EXPECT_EQ(math::solveCubicReal(0.0005f, 1, 2, 3), 0.0f);
  // One real root (t^3 + t - 0.5).
  float r = math::solveCubicReal(1, 0, 1, -0.5f);
  EXPECT_NEAR(cubic(1, 0, 1, -0.5f, r), 0.0f, 1e-4f);
  // Three real roots 0.2, 0.5, 0.8: the result is one of them.
  r = math::solveCubicReal(1, -1.5f, 0.66f, -0.08f);
  EXPECT_NEAR(cubic(1, -1.5f, 0.66f, -0.08f, r), 0.0f, 1e-4f);
  EXPECT_GE(r, 0.0f);
  EXPECT_LE(r, 1.0f);
  // The parameter of a Bezier-like ease: x(t) = 3t^2 - 2t^3 = 0.5 at t = 0.5.
  r = math::solveCubicReal(-2, 3, 0, -0.5f);
  // The other two roots, about -0.366 and 1.366, lie outside 0..1.
  EXPECT_NEAR(r, 0.5f, 1e-3f);
}

}  // namespace
