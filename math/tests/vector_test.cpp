/*
 * Covers the 2D and 3D vector functions, the exact angle functions, random directions and sorting
 * points along a ray. Results are checked against GLM or against small cases that can be worked by
 * hand, including zero, parallel and very short vectors. Functions that may write over their own
 * input are also called in place. The random tests seed the shared 15-bit generator first, because
 * its state carries over from one test to the next.
 */
#include "math/r3d/vector.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <cmath>
#include <vector>

#include "math/r3d/angle.h"
#include "math/r3d/random_direction.h"
#include "math/r3d/ray_sort.h"
#include "math/random/random.h"
#include "shapes.h"

namespace {

using shapes::expectNear;

TEST(VectorTest, ArithmeticAgreesWithGlm) {
  r2dV a = {3, -4}, b = {0.5f, 2}, out;
  glm::vec2 ga(3, -4), gb(0.5f, 2);
  EXPECT_FLOAT_EQ(r3dVector2DDot(&a, &b), glm::dot(ga, gb));
  EXPECT_FLOAT_EQ(r3dVector2DLength(&a), glm::length(ga));
  EXPECT_FLOAT_EQ(r3dVector2DLengthSq(&a), 25.0f);
  EXPECT_FLOAT_EQ(r3dDistance2D(&a, &b), glm::distance(ga, gb));
  EXPECT_FLOAT_EQ(r3dDistanceSq2D(&a, &b), glm::dot(ga - gb, ga - gb));
  // The scale applies to the second vector: (3, -4) + 2 x (0.5, 2) = (4, 0).
  r3dVector2DAddScaled(&a, &b, 2, &out);
  EXPECT_EQ(out.x, 4.0f);
  EXPECT_EQ(out.y, 0.0f);
  r3dVector2DAdd(&a, &b, &out);
  EXPECT_EQ(out.x, 3.5f);
  r3dVector2DScale(&a, 0.5f, &out);
  EXPECT_EQ(out.y, -2.0f);
  r2dV c = a;
  // The in-place forms return their first argument so that calls can be chained. Adding and then
  // subtracting b restores a, and doubling gives (6, -8).
  EXPECT_EQ(r3dVector2DAddTo(&c, &b), &c);
  EXPECT_EQ(r3dVector2DSubFrom(&c, &b), &c);
  EXPECT_EQ(r3dVector2DScaleBy(&c, 2), &c);
  EXPECT_EQ(c.x, 6.0f);
  EXPECT_EQ(c.y, -8.0f);

  r3dV p = {1, 2, 3}, q = {-2, 0.5f, 4}, d = {0, 0, 1};
  EXPECT_FLOAT_EQ(r3dVectorDot(&p, &q), glm::dot(glm::vec3(1, 2, 3), glm::vec3(-2, 0.5f, 4)));
  EXPECT_FLOAT_EQ(r3dDistanceSq(&p, &q), 9.0f + 2.25f + 1.0f);
  EXPECT_FLOAT_EQ(r3dDistanceSqYZ(&p, &q), 2.25f + 1.0f);
  EXPECT_FLOAT_EQ(r3dVectorLengthSqXZ(&p), 10.0f);
  EXPECT_FLOAT_EQ(r3dVectorLengthSqYZ(&p), 13.0f);
  // The signed distance runs from p to q measured along d: 4 - 3 = 1 in z.
  EXPECT_FLOAT_EQ(r3dDistanceAlong(&p, &d, &q), 1.0f);
  r3dV proj, rej;
  // The two results split p into the part along d and the part across it, so together they add up
  // to p.
  r3dVectorProject(&p, &d, &proj);
  r3dVectorReject(&p, &d, &rej);
  expectNear(proj, {0, 0, 3});
  expectNear(rej, {1, 2, 0});
  r3dV set;
  EXPECT_EQ(r3dVectorSet(&set, 1, 2, 3), &set);
  EXPECT_EQ(r3dVectorZero(&set)->y, 0.0f);
  r2dV uv = {7, 8};
  r3dVectorFromXZ(&uv, &set);
  expectNear(set, {7, 0, 8});
}

TEST(VectorTest, NormalizeAndEquality) {
  r2dV z = {0, 0};
  r3dVector2DNormalize(&z);
  EXPECT_EQ(z.x, 0.0f);
  r2dV tiny = {1e-7f, 0};
  // A length of 1e-7 is below the limit: the checked form reports 0 and leaves the vector as it
  // was, where dividing would blow up rounding noise.
  EXPECT_EQ(r3dVector2DNormalizeChecked(&tiny), 0);
  EXPECT_EQ(tiny.x, 1e-7f);
  r2dV v = {3, 4};
  EXPECT_EQ(r3dVector2DNormalizeChecked(&v), 1);
  EXPECT_FLOAT_EQ(v.x, 0.6f);

  r3dV a = {1, 1, 1}, b = {1.05f, 1, 0.95f};
  EXPECT_EQ(r3dVectorEqual(&a, &b, 0.1f), 1);
  EXPECT_EQ(r3dVectorEqual(&a, &b, 0.05f), 0);  // strict
  r2dV c = {1, 1}, d = {1, 1.2f};
  EXPECT_EQ(r3dVector2DEqual(&c, &d, 0.1f), 0);
}

TEST(VectorTest, FloatOrderingHelpers) {
  // The ends are first put in order. The margin is then added on both sides if it exceeds the
  // width: 1.5 against a width of 1 turns 1..2 into -0.5..3.5, while a margin of 0.5, or one equal
  // to the width, changes nothing further.
  struct Case {
    float lo, hi, margin, lo2, hi2;
  } cases[] = {{2, 1, 0.5f, 1, 2}, {2, 1, 1.5f, -0.5f, 3.5f}, {0, 0, 0, 0, 0}, {0, 1, 1, 0, 1}};
  for (const Case& c : cases) {
    float lo = c.lo, hi = c.hi;
    r3dIntervalWiden(&lo, &hi, c.margin);
    EXPECT_FLOAT_EQ(lo, c.lo2);
    EXPECT_FLOAT_EQ(hi, c.hi2);
  }
  float a = 3, b = 1;
  r3dOrderAscending(&a, &b);
  EXPECT_EQ(a, 1);
  r3dSwapFloats(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_FLOAT_EQ(r3dArcSin(1), 1.5707964f);
}

TEST(VectorTest, Transform2DIgnoresTranslation) {
  // The matrix multiplies a row vector, so x' = 2 x 0 + 3 x -1 = -3 and y' = 2 x 1 + 3 x 0 = 2.
  // The 5 and 6 in the last row are the translation that must not appear.
  const float m[9] = {0, 1, 0, -1, 0, 0, 5, 6, 1};
  r2dV v = {2, 3}, out;
  r3dVector2DTransform(&v, &out, m);
  EXPECT_EQ(out.x, -3.0f);
  EXPECT_EQ(out.y, 2.0f);
  r3dVector2DTransform(&v, &v, m);
  EXPECT_EQ(v.x, -3.0f);
}

TEST(VectorTest, Solves) {
  r2dV a = {1, 0}, b = {1, 1}, p = {3, 2};
  float s, t;
  // Finds s and t with s x a + t x b = p, here 1 x (1, 0) + 2 x (1, 1) = (3, 2).
  r3dSolve2D(&a, &b, &p, &s, &t);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(t, 2);
  r2dV parallel = {2, 0};
  r3dSolve2D(&a, &parallel, &p, &s, &t);
  // Parallel vectors give a zero determinant and the function has no failure result, so callers
  // have to detect values that are not finite.
  EXPECT_FALSE(std::isfinite(s) && std::isfinite(t));

  // The y components 7 and -3 are there to be ignored; x and z alone give 2 and 5.
  r3dV a3 = {1, 7, 0}, b3 = {0, -3, 1}, p3 = {2, 0, 5};
  r3dSolve2DXZ(&a3, &b3, &p3, &s, &t);
  EXPECT_FLOAT_EQ(s, 2);
  EXPECT_FLOAT_EQ(t, 5);

  // Each plane chosen when its determinant dominates.
  struct Case {
    // The projections onto xz, xy and yz have the determinant of magnitude 1 in turn, while the
    // others are at most 0.1.
    r3dV a, b;
  } planes[] = {{{1, 0, 0}, {0, 0.1f, 1}}, {{1, 0, 0}, {0, 1, 0.1f}}, {{0, 1, 0}, {0.1f, 0, 1}}};
  for (const Case& c : planes) {
    // The point is built as 2a + 3b, so the expected coefficients are known whichever plane is
    // used.
    r3dV q = {2 * c.a.x + 3 * c.b.x, 2 * c.a.y + 3 * c.b.y, 2 * c.a.z + 3 * c.b.z};
    r3dSolve3DPlanar(&c.a, &c.b, &q, &s, &t);
    EXPECT_NEAR(s, 2, 1e-5f);
    EXPECT_NEAR(t, 3, 1e-5f);
  }

  r2dPOLY quad = {4, {{1, 1}, {3, 1}, {4, 3}, {2, 3}}};
  r2dV inside = {2.5f, 2};
  // The coordinates run along the edges from corner 0 to corners 1 and 3, (2, 0) and (1, 2). The
  // point is (1.5, 1) from corner 0, which is half of each.
  r3dParallelogramCoords(&quad, &inside, &s, &t);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(VectorTest, Perpendiculars) {
  // Results have unit length, and zero stays zero. The expected values for z and y match the cross
  // product of the x axis with v; for v along x that product would vanish, so another
  // perpendicular is expected.
  struct Case {
    r3dV v, expected;
  } cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 2, 0}, {0, 0, 1}}};
  for (const Case& c : cases) {
    r3dV out;
    r3dAnyPerpendicular(&c.v, &out);
    expectNear(out, c.expected);
  }
  r3dV v = {0.3f, -0.5f, 0.8f}, out;
  r3dAnyPerpendicular(&v, &out);
  EXPECT_NEAR(r3dVectorDot(&v, &out), 0.0f, 1e-6f);

  r2dV u = {2, 0}, p;
  // This is a counter-clockwise quarter turn scaled to unit length, so the input's length of 2 is
  // lost.
  r3dPerpendicular2D(&u, &p);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  r2dV small = {1e-7f, 0};
  // A vector too short to normalise gives zero, so callers cannot rely on a unit result.
  r3dPerpendicular2D(&small, &p);
  EXPECT_EQ(p.y, 0.0f);
}

TEST(VectorTest, RotateTowards) {
  r3dV a = {2, 0, 0}, b = {0, 1, 0}, out;
  // The length of a is kept and b supplies the direction: 2 cos 30 = 1.732 and 2 sin 30 = 1.
  r3dRotateTowards(&a, &b, 30, &out);
  expectNear(out, {1.7320508f, 1, 0});
  r3dV opposite = {-1, 0, 0};
  // Opposite vectors do not define a plane to turn in, so a comes back unchanged, as it does for
  // parallel ones.
  r3dRotateTowards(&a, &opposite, 30, &out);
  expectNear(out, a);
  r3dV parallel = {5, 0, 0};
  r3dRotateTowards(&a, &parallel, 30, &out);
  expectNear(out, a);
  // The turn does not stop at b, which is 90 degrees away: 2 cos 120 = -1 and 2 sin 120 = 1.732.
  r3dRotateTowards(&a, &b, 120, &a);  // beyond b, in place
  expectNear(a, {-1, 1.7320508f, 0});
}

TEST(AngleTest, ExactAngles) {
  const r3dV x = {1, 0, 0}, z = {0, 0, 1}, zero = {0, 0, 0};
  EXPECT_EQ(r3dVectorCosAngle(&zero, &x), 0.0f);
  // A zero vector has cosine 0 by convention, which makes its angle 90 degrees and not an error.
  EXPECT_FLOAT_EQ(r3dVectorAngleDeg(&zero, &x), 90.0f);
  // Turning from x to z is negative, as for a right-handed rotation about +y, which takes z to x.
  EXPECT_FLOAT_EQ(r3dVectorAngleXZ(&x, &z), -90.0f);
  EXPECT_FLOAT_EQ(r3dVectorAngleXZ(&z, &x), 90.0f);
  const r2dV u = {1, 0}, v = {0, 1};
  EXPECT_FLOAT_EQ(r3dVectorAngle2D(&u, &v), -90.0f);
  EXPECT_EQ(r3dVector2DCosAngle(&u, &v), 0.0f);
  const r3dV y = {0, 1, 0}, diag = {1, 1, 0};
  EXPECT_FLOAT_EQ(r3dVectorAngleXY(&x, &diag), 45.0f);
  EXPECT_FLOAT_EQ(r3dVectorAngleYZ(&z, &y), -90.0f);
  EXPECT_NEAR(r3dVectorCosXY(&x, &diag), 0.70710677f, 1e-6f);
  EXPECT_NEAR(r3dVectorCosXZ(&x, &z), 0.0f, 1e-6f);
  EXPECT_NEAR(r3dVectorCosYZ(&y, &y), 1.0f, 1e-6f);
  // Nearly parallel vectors whose quotient rounds past 1 stay clamped.
  const r3dV p = {0.1f, 0.2f, 0.3f}, q = {0.3f, 0.6f, 0.9f};
  EXPECT_LE(r3dVectorCosAngle(&p, &q), 1.0f);
  // A NaN passes the clamp as its lower bound, as fmin(fmax(NaN, -1), 1) gives.
  const r3dV nan = {std::nanf(""), 0, 0};
  EXPECT_EQ(r3dVectorCosAngle(&nan, &x), -1.0f);
}

TEST(AngleTest, HeadingAndSinCos) {
  // Headings run from +x toward +z and ignore y. They are not confined to 0..360: with x positive
  // a slightly negative z gives -5.71, while straight along -z gives 270. Code that compares
  // headings has to allow for this.
  struct Case {
    r3dV v;
    float heading;
  } cases[] = {{{1, 0, -0.1f}, -5.7105932f}, {{0, 0, -1}, 270}, {{-1, 0, 0}, 180}, {{1, 5, 0}, 0}, {{0, 0, 2}, 90}};
  for (const Case& c : cases) EXPECT_NEAR(r3dHeadingXZ(&c.v), c.heading, 1e-4f);

  const r3dV up = {0, 1, 0}, x = {1, 0, 0}, z = {0, 0, 3};
  float s = 5, c = 5;
  // The up vector has nothing left in the xz plane, so the result falls back to angle 0, with sine
  // 0 and cosine 1, and the 5s are overwritten.
  r3dVectorSinCosXZ(&up, &x, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  // Either output may be null when it is not wanted. The length 3 of z is divided out, so the sine
  // is exactly -1.
  r3dVectorSinCosXZ(&x, &z, &s, nullptr);
  EXPECT_FLOAT_EQ(s, -1.0f);
  r3dVectorSinCosXZ(&x, &z, nullptr, &c);
  EXPECT_FLOAT_EQ(c, 0.0f);
}

TEST(AngleTest, AngleAroundAxis) {
  const r3dV o = {1, 1, 1}, axis = {0, 1, 0};
  // Both points are taken relative to o and flattened along the axis before measuring. In the
  // third case they become (1, 0, 0) and (-1, 0, -1), which are 135 degrees apart, or 2.356
  // radians. A point with nothing left after flattening gives 0.
  struct Case {
    r3dV p1, p2;
    float expected;
  } cases[] = {
      {{2, 1, 1}, {1, 1, 0}, 1.5707964f},   // x toward -z: counter-clockwise about +y
      {{2, 1, 1}, {1, 1, 2}, -1.5707964f},
      {{2, 5, 1}, {0, -3, 0}, 2.3561945f},  // p1 off the axis's plane
      {{1, 1, 1}, {2, 1, 1}, 0},            // p1 at the origin
      {{1, 4, 1}, {2, 1, 1}, 0},            // p1 on the axis
  };
  for (const Case& c : cases) EXPECT_NEAR(r3dAngleAroundAxis(&o, &axis, &c.p1, &c.p2), c.expected, 1e-5f);
}

TEST(RandomDirectionTest, UnitVectorsFromTheFifteenBitGenerator) {
  math::srand15(1);
  r3dV v;
  r3dRandomUnitVector(&v);
  // Seed 1 yields 41, 18467 and 6334. Each is divided by 32767 and shifted by half to lie between
  // -0.5 and 0.5, and the vector is then normalised. The expected value therefore also fixes the
  // order in which x, y and z are drawn.
  glm::vec3 expected = glm::normalize(glm::vec3(41 * 3.0518509e-05f - 0.5f, 18467 * 3.0518509e-05f - 0.5f,
                                                6334 * 3.0518509e-05f - 0.5f));
  expectNear(v, {expected.x, expected.y, expected.z});
  for (int i = 0; i < 500; ++i) {
    r3dRandomUnitVector(&v);
    ASSERT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-5f);
  }
}

TEST(RandomDirectionTest, NearDirectionsStayWithinTheAngle) {
  math::srand15(7);
  const r3dV d = {0, 0, 1};
  for (int i = 0; i < 500; ++i) {
    r3dV out;
    r3dRandomDirectionNear(&d, 20, &out);
    ASSERT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-5f);
    // The small slack absorbs rounding in both the rotation and the measured angle.
    ASSERT_LE(r3dVectorAngleDeg(&d, &out), 20.0f + 1e-3f);
  }
  const r3dV zero = {0, 0, 0};
  r3dV out = {1, 1, 1};
  // A zero direction has nothing to turn away from, so zero is written over the old contents.
  r3dRandomDirectionNear(&zero, 20, &out);
  expectNear(out, zero);
}

TEST(RaySortTest, SortsAlongTheDirectionAndKeepsEqualPositions) {
  const r3dV dir = {1, 0, 0};
  std::vector<r3dV> pts = {{3, 0, 0}, {1, 5, 0}, {2, 0, 0}, {1, -5, 0}, {-4, 0, 9}, {2, 1, 1}};
  ASSERT_EQ(r3dSortPointsAlongRay(&dir, static_cast<int>(pts.size()), pts.data()), 1);
  const float xs[] = {-4, 1, 1, 2, 2, 3};
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i].x, xs[i]);
  // The order of tied points is left open, so the test counts the two points with y of 5 and -5 to
  // show that neither was lost or duplicated.
  int fives = 0;
  for (const r3dV& p : pts) fives += std::fabs(p.y) == 5;
  EXPECT_EQ(fives, 2);
}

TEST(RaySortTest, ManyEqualPositionsSortSafely) {
  // Hundreds of ties are where an inconsistent order breaks a library sort.
  const r3dV dir = {0, 0, 1};
  std::vector<r3dV> pts;
  math::srand15(3);
  // Depths take just three values over 600 points, while x holds the index and plays no part in
  // the order.
  for (int i = 0; i < 600; ++i) pts.push_back({static_cast<float>(i), 0, static_cast<float>(math::rand15() % 3)});
  pts.push_back({0, 0, NAN});
  ASSERT_EQ(r3dSortPointsAlongRay(&dir, static_cast<int>(pts.size()), pts.data()), 1);
  // The loop stops before the last element, because the NaN is expected there and any comparison
  // with it would be false.
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) ASSERT_LE(pts[i - 1].z, pts[i].z);
  EXPECT_TRUE(std::isnan(pts.back().z));
  // With no points the array is not needed, so null is accepted and the call still reports
  // success.
  EXPECT_EQ(r3dSortPointsAlongRay(&dir, 0, nullptr), 1);
}

}  // namespace
