/*
 * Checks the four-lane vector functions, the colour conversions and a few scalar helpers.
 * Transforms, axis rotations and determinants are compared with GLM on the same inputs, and the
 * rest with worked values. Random inputs come from generators with fixed seeds. Several calls pass
 * one object as both input and output, which the functions have to support.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "math/tests/glm_bridge.h"
#include "math/types/color.h"
#include "math/types/hsl.h"
#include "math/types/scalars.h"
#include "math/types/vector4.h"

namespace {

using math::Vector4;
using namespace testing_math;

// The refined estimate carries about 22 correct bits.
const float kEstimateTol = 2e-6f;

TEST(Normalize3Test, Cases) {
  // The length comes from x, y and z, yet all four lanes are divided by it: (3, 0, 4, 1) has
  // length 5, so w becomes 0.2. A zero xyz part leaves the vector as it was.
  struct Case {
    Vector4 in, out;
  };
  const Case cases[] = {
      {{0, 0, 0, 5}, {0, 0, 0, 5}},
      {{3, 0, 4, 1}, {0.6f, 0, 0.8f, 0.2f}},
      {{0, -2, 0, 0}, {0, -1, 0, 0}},
      {{1e-10f, 0, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector4 out;
    math::normalize3(out, c.in);
    expectNear(out, c.out, kEstimateTol);
  }
}

TEST(Normalize3Test, ZeroIsCopiedExactly) {
  Vector4 v = {0.0f, -0.0f, 0.0f, 5.0f};
  math::normalize3(v, v);
  EXPECT_EQ(v.w, 5.0f);
  // Negative zero compares equal to zero, so the sign bit is what shows that the input was copied
  // and not recomputed.
  EXPECT_TRUE(std::signbit(v.y));
}

TEST(Normalize4Test, AllFourLanes) {
  Vector4 out;
  // The length over four lanes is 2, so each lane becomes 0.5.
  math::normalize4(out, {1, 1, 1, 1});
  expectNear(out, {0.5f, 0.5f, 0.5f, 0.5f}, kEstimateTol);
}

TEST(TransformTest, AgreesWithGlm) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20; ++n) {
    glm::mat4 g;
    // Each column's last component gets a random offset, so the matrix is not limited to affine
    // ones.
    for (int i = 0; i < 4; ++i) g[i] = toGlm(randomVector(rng, -3, 3)) + glm::vec4(0, 0, 0, uniform(rng, -1, 1));
    math::Matrix44 m = fromGlm(g);
    Vector4 v = randomVector(rng, -5, 5);
    v.w = 9.0f;  // neither transform reads it
    Vector4 vec, pt;
    math::transformVector(vec, v, m);
    math::transformPoint(pt, v, m);
    glm::vec4 gv = toGlm(v);
    // GLM has no separate vector and point transforms, so w = 0 stands for the first, which drops
    // the translation, and w = 1 for the second.
    expectNear(vec, fromGlm(g * glm::vec4(gv.x, gv.y, gv.z, 0.0f)), 1e-4f);
    expectNear(pt, fromGlm(g * glm::vec4(gv.x, gv.y, gv.z, 1.0f)), 1e-4f);
  }
}

TEST(Vector4Test, FromVector3ClearsW) {
  Vector4 out{9, 9, 9, 9};
  // Both the old contents and the source's fourth lane are nonzero, so a w carried over from
  // either would show.
  Vector4::fromVector3(out, {1, 2, 3, 7});
  expectNear(out, {1, 2, 3, 0}, 0.0f);
}

TEST(RotateVectorAboutAxisTest, AgreesWithGlmAndAllowsAliasing) {
  struct Case {
    Vector4 v, axis;
    float degrees;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, 90.0f},
      {{1, 2, 3, 0}, {0, 0, 5, 0}, 30.0f},
      {{1, 2, 3, 0}, {1, 1, 1, 0}, -135.0f},
  };
  for (const Case& c : cases) {
    // GLM expects a unit axis, whereas the tested function is given the raw one and has to
    // normalise it itself, as with (0, 0, 5).
    glm::vec3 axis = glm::normalize(glm::vec3(c.axis.x, c.axis.y, c.axis.z));
    glm::vec4 want = glm::rotate(glm::mat4(1.0f), glm::radians(c.degrees), axis) * glm::vec4(c.v.x, c.v.y, c.v.z, 0);
    Vector4 v = c.v;
    math::rotateVectorAboutAxis(v, v, c.axis, c.degrees);
    expectNear(v, fromGlm(want), 1e-5f);
  }
  Vector4 out;
  math::rotateVectorAboutAxis({1, 0, 0, 0}, out, {0, 1, 0, 0}, 90.0f);
  expectNear(out, {0, 0, -1, 0}, 1e-6f);  // right-handed about y
}

TEST(RotateVectorAboutAxisTest, ShortAxisLeavesVector) {
  Vector4 out;
  // An axis of length 1e-7 is too short to give a direction, so the input is copied whole, w
  // included.
  math::rotateVectorAboutAxis({1, 2, 3, 4}, out, {0, 1e-7f, 0, 0}, 90.0f);
  expectNear(out, {1, 2, 3, 4}, 0.0f);
}

TEST(ColorTest, FromARGB) {
  math::Color c;
  // The bytes from the top are alpha 0x80 = 128, red 0xFF = 255, green 0 and blue 0x40 = 64.
  math::Color::fromARGB(c, 0x80FF0040u);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_NEAR(c.b, 64.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-6f);
}

TEST(ColorTest, HslToArgbGivesPrimariesAndGreys) {
  struct Case {
    float h, s, l;
    std::uint32_t packed;
    float r, g, b;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 0xFFFF0000u, 1, 0, 0},
      {1.0f / 3.0f, 1.0f, 0.5f, 0xFF00FF00u, 0, 1, 0},
      {2.0f / 3.0f, 1.0f, 0.5f, 0xFF0000FFu, 0, 0, 1},
      // Saturation 0 is a grey of lightness x 255, truncated.
      {0.7f, 0.0f, 0.4f, 0xFF666666u, 0.4f, 0.4f, 0.4f},
      {0.2f, 0.0f, 0.999f, 0xFFFEFEFEu, 0.999f, 0.999f, 0.999f},
  };
  for (const Case& c : cases) {
    // Starting at -1, outside the valid range, exposes a channel that is not written.
    float r = -1, g = -1, b = -1;
    // For the greys, 0.4 x 255 = 102 = 0x66, and 0.999 x 255 = 254.7, which truncates to 254 =
    // 0xFE. The float outputs keep the value from before truncation.
    EXPECT_EQ(math::hslToArgb(c.h, c.s, c.l, &r, &g, &b), c.packed) << c.h << " " << c.s << " " << c.l;
    EXPECT_NEAR(r, c.r, 1e-6f);
    EXPECT_NEAR(g, c.g, 1e-6f);
    EXPECT_NEAR(b, c.b, 1e-6f);
  }
}

TEST(ScalarsTest, UnwrapAngleNear) {
  // A whole turn is added or removed to bring the angle within half a turn of the reference: -3 is
  // 6 away from 3, so it becomes about 3.283. An angle already close enough is unchanged.
  struct Case {
    float angle, reference, want;
  };
  const Case cases[] = {
      {-3.0f, 3.0f, -3.0f + 6.2831855f},
      {3.0f, -3.0f, 3.0f - 6.2831855f},
      {1.0f, 0.0f, 1.0f},
      {7.0f, 0.0f, 7.0f - 6.2831855f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(math::unwrapAngleNear(c.angle, c.reference), c.want);
}

TEST(ScalarsTest, Approach) {
  // The step is rate times dt: 10 x 0.1 moves 1 to 2, while 10 x 1 would pass 3 and stops there.
  // The rate stays positive when moving down.
  struct Case {
    float current, target, rate, dt, want;
  };
  const Case cases[] = {
      {1, 3, 10, 0.1f, 2},
      {1, 3, 10, 1, 3},
      {3, 1, 10, 0.1f, 2},
      {2, 2, 1, 1, 2},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(math::approach(c.current, c.target, c.rate, c.dt), c.want);
}

TEST(ScalarsTest, Determinant3x3AgreesWithGlm) {
  std::mt19937 rng(3);
  for (int n = 0; n < 20; ++n) {
    float v[9];
    for (float& f : v) f = uniform(rng, -2, 2);
    // glm takes columns; the determinant of the transpose is the same.
    glm::mat3 g(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    EXPECT_NEAR(math::determinant3x3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), glm::determinant(g),
                1e-4f);
  }
}

}  // namespace
