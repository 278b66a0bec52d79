/*
 * Checks Matrix44 against glm on random matrices from fixed seeds, and against small cases worked
 * out by hand where a function has its own conventions. Matrix44 works on row vectors and keeps
 * translation in its last row, so a product of a then b equals glm's b * a, and the bridge helpers
 * convert between the two. Several tests use output that starts with known values, or output that
 * is also the input, to pin down what a function leaves alone and whether it can work in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "math/tests/glm_bridge.h"
#include "math/types/matrix44.h"

namespace {

using math::Matrix44;
using math::Vector4;
using namespace testing_math;

Matrix44 randomMatrix(std::mt19937& rng) {
  Matrix44 m;
  for (auto& row : m.m) {
    for (float& f : row) f = uniform(rng, -2, 2);
  }
  // Diagonally dominant keeps the inverses well conditioned.
  for (int i = 0; i < 4; ++i) m.m[i][i] += 6.0f;
  return m;
}

Matrix44 randomRigid(std::mt19937& rng) {
  // The small z offset keeps a draw of three zeros from being normalised, which would give NaN.
  glm::vec3 axis = glm::normalize(glm::vec3(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1)) +
                                  glm::vec3(0, 0, 0.01f));
  glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(uniform(rng, -9, 9), uniform(rng, -9, 9), 3));
  // glm applies the rightmost factor first, so points are rotated and then moved.
  g = glm::rotate(g, uniform(rng, -3, 3), axis);
  return fromGlm(g);
}

Vector4 rowOf(const Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]}; }

TEST(Matrix44Test, ProductsAgreeWithGlm) {
  std::mt19937 rng(11);
  for (int n = 0; n < 20; ++n) {
    Matrix44 a = randomMatrix(rng), b = randomMatrix(rng), out;
    Matrix44::multiply(out, a, b);
    // Row vectors multiply the other way round.
    expectNear(out, fromGlm(toGlm(b) * toGlm(a)), 1e-3f);
    Vector4 v = randomVector(rng, -1, 1), tv;
    // A w of 0.5 takes in half of the translation row. With 1 the test could not tell whether w is
    // used or assumed.
    v.w = 0.5f;
    Matrix44::transformVector4(tv, v, a);
    expectNear(tv, fromGlm(toGlm(a) * toGlm(v)), 1e-4f);
  }
}

TEST(Matrix44Test, MultiplyAffineIgnoresTheFourthColumnOfA) {
  std::mt19937 rng(12);
  Matrix44 a = randomMatrix(rng), b = randomMatrix(rng), affineA, want, out;
  // The reference clears the fourth column of a first, while multiplyAffine gets the full matrix
  // and must give the same product without reading that column.
  Matrix44::toAffine(affineA, a);
  Matrix44::multiply(want, affineA, b);
  Matrix44::multiplyAffine(out, a, b);
  expectNear(out, want, 1e-4f);
  // Output and first operand are the same matrix, so a row must not be overwritten while its old
  // values are still needed.
  Matrix44::multiplyAffine(a, a, b);  // in place
  expectNear(a, want, 1e-4f);
}

TEST(Matrix44Test, TransposesAndCopies) {
  std::mt19937 rng(13);
  Matrix44 m = randomMatrix(rng), t, t3, affine, copy;
  Matrix44::transpose(t, m);
  expectNear(t, fromGlm(glm::transpose(toGlm(m))), 0.0f);
  Matrix44::transpose3x3(t3, m);
  for (int i = 0; i < 4; ++i) {
    // Only the upper 3x3 block is mirrored; the translation row and the fourth column stay where
    // they are.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t3.m[i][j], (i < 3 && j < 3) ? m.m[j][i] : m.m[i][j]);
  }
  Matrix44::toAffine(affine, m);
  expectNear(affine, Matrix44{{{m.m[0][0], m.m[0][1], m.m[0][2], 0},
                               {m.m[1][0], m.m[1][1], m.m[1][2], 0},
                               {m.m[2][0], m.m[2][1], m.m[2][2], 0},
                               {m.m[3][0], m.m[3][1], m.m[3][2], 1}}},
             0.0f);
  Matrix44::copy(copy, m);
  expectNear(copy, m, 0.0f);
}

TEST(Matrix44Test, GetRowRefusesIndicesOutsideTheMatrix) {
  std::mt19937 rng(14);
  Matrix44 m = randomMatrix(rng);
  Vector4 r{7, 7, 7, 7};
  EXPECT_TRUE(Matrix44::getRow(r, m, 2));
  expectNear(r, rowOf(m, 2), 0.0f);
  for (int bad : {-1, 4, 1000}) {
    // Filled with sevens so that a write on a refused index would show.
    Vector4 untouched{7, 7, 7, 7};
    EXPECT_FALSE(Matrix44::getRow(untouched, m, bad));
    expectNear(untouched, {7, 7, 7, 7}, 0.0f);
  }
}

TEST(Matrix44Test, AssignRows3KeepsTheFourthColumn) {
  std::mt19937 rng(15);
  Matrix44 src = randomMatrix(rng), out = randomMatrix(rng);
  // Kept because out is overwritten, and its old fourth column is what must survive.
  Matrix44 before = out;
  Matrix44::assignRows3(out, src);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[i][j], j < 3 ? src.m[i][j] : before.m[i][j]);
  }
}

TEST(Matrix44Test, BuildersAgreeWithGlm) {
  Matrix44 m;
  // The fourth scale component, 9, must not reach the matrix: the expected corner element is 1.
  Matrix44::setScale(m, {2, 3, 4, 9});
  expectNear(m, fromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4))), 0.0f);
  Matrix44::setTranslation(m, {2, 3, 4, 1});
  expectNear(m, fromGlm(glm::translate(glm::mat4(1.0f), glm::vec3(2, 3, 4))), 0.0f);
  Matrix44::setRotationX(m, 0.7f);
  expectNear(m, fromGlm(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 0, 0))), 1e-6f);
  Matrix44::setRotationY(m, -1.2f);
  expectNear(m, fromGlm(glm::rotate(glm::mat4(1.0f), -1.2f, glm::vec3(0, 1, 0))), 1e-6f);
}

TEST(Matrix44Test, SetBasisFromDirection) {
  std::mt19937 rng(16);
  Matrix44 source = randomMatrix(rng), out;
  Vector4 dir = {0, 0, 2, 0}, up = {0, 1, 0, 0};
  Matrix44::setBasisFromDirection(source, up, dir, out);
  // Row 0 agrees with up x dir = (2, 0, 0) brought to length one. The last column and the whole
  // last row are taken from source.
  expectNear(rowOf(out, 0), {1, 0, 0, source.m[0][3]}, 2e-6f);
  expectNear(rowOf(out, 1), {0, 1, 0, source.m[1][3]}, 2e-6f);
  expectNear(rowOf(out, 2), {0, 0, 2, source.m[2][3]}, 0.0f);  // not normalised
  expectNear(rowOf(out, 3), rowOf(source, 3), 0.0f);
}

TEST(Matrix44Test, InversesAgreeWithGlm) {
  std::mt19937 rng(17);
  for (int n = 0; n < 50; ++n) {
    Matrix44 m = randomMatrix(rng), inv, invSimd;
    Matrix44 want = fromGlm(glm::inverse(toGlm(m)));
    Matrix44::inverse(inv, m);
    Matrix44::inverseSimd(invSimd, m);
    expectNear(inv, want, 1e-5f);
    expectNear(invSimd, want, 1e-5f);
    Matrix44 product;
    Matrix44::multiply(product, m, invSimd);
    expectNear(product, identity(), 1e-5f);
    Matrix44::inverseSimd(m, m);  // in place
    // The in-place result must equal the separate one exactly, so the input has to be read in full
    // before the first write.
    expectNear(m, invSimd, 0.0f);
  }
}

TEST(Matrix44Test, InverseRigid) {
  std::mt19937 rng(18);
  for (int n = 0; n < 20; ++n) {
    // The shortcut is tested only on a rotation plus a translation; matrices with scale or shear
    // are outside what this test covers.
    Matrix44 m = randomRigid(rng), inv;
    Matrix44::inverseRigid(inv, m);
    expectNear(inv, fromGlm(glm::inverse(toGlm(m))), 1e-5f);
  }
}

TEST(Matrix44Test, LerpTransform) {
  Matrix44 a, b, out;
  Matrix44::setRotationY(a, 0.0f);
  Matrix44::setRotationY(b, 1.0f);
  // Set after the rotation builders, which fill the whole matrix and would wipe the translation.
  a.m[3][0] = 2.0f;
  b.m[3][0] = 4.0f;
  b.m[3][2] = -2.0f;
  Matrix44::lerpTransform(out, a, b, 0.5f);
  Matrix44 want;
  // Halfway must be a true rotation by 0.5. Averaging the elements would give (1 + cos 1) / 2,
  // about 0.77, where cos 0.5 is about 0.88. Translation is blended linearly, so x is (2 + 4) / 2
  // = 3.
  Matrix44::setRotationY(want, 0.5f);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(out.m[i][j], want.m[i][j], 1e-5f);
  }
  EXPECT_FLOAT_EQ(out.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(out.m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(out.m[3][2], -1.0f);
}

TEST(Matrix44Test, RotationBetweenTakesAOntoB) {
  struct Case {
    Vector4 a, b;
  };
  // The vectors are not all unit length, and the last pair is almost opposite, close to where the
  // rotation axis becomes undefined.
  const Case cases[] = {
      {{1, 0, 0, 0}, {0, 0, 1, 0}},   {{1, 0, 0, 0}, {0, 1, 0, 0}},  {{1, 0, 0, 0}, {1, 1, 0, 0}},
      {{0, 3, 0, 0}, {1, 1, 1, 0}},   {{2, -1, 5, 0}, {-3, 4, 1, 0}}, {{0, 0, 1, 0}, {0.01f, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    Matrix44 r;
    ASSERT_TRUE(Matrix44::rotationBetween(r, c.a, c.b));
    Vector4 na, nb, turned;
    math::normalize3(na, c.a);
    math::normalize3(nb, c.b);
    // Uses the unit form of a because the matrix only turns; it must not carry over the lengths of
    // a and b.
    math::transformVector(turned, na, r);
    expectNear(turned, nb, 1e-4f);
  }
}

TEST(Matrix44Test, RotationBetweenParallelAndOpposite) {
  Matrix44 r;
  EXPECT_TRUE(Matrix44::rotationBetween(r, {0, 2, 0, 0}, {0, 5, 0, 0}));
  expectNear(r, identity(), 0.0f);
  // A zero vector has no direction, and the result is the identity with a return of true, the same
  // as for parallel vectors.
  EXPECT_TRUE(Matrix44::rotationBetween(r, {0, 0, 0, 0}, {0, 5, 0, 0}));
  expectNear(r, identity(), 0.0f);
  // For opposite vectors the axis is not determined by the inputs. The call returns false but
  // still writes a usable matrix, a half turn about x, which takes +y to -y.
  EXPECT_FALSE(Matrix44::rotationBetween(r, {0, 1, 0, 0}, {0, -3, 0, 0}));
  Matrix44 halfTurn;
  Matrix44::setRotationX(halfTurn, 3.1415925f);
  expectNear(r, halfTurn, 1e-6f);
  expectNear(rowOf(r, 1), {0, -1, 0, 0}, 1e-6f);
}

TEST(Matrix44Test, ViewAndProjectionsAgreeWithGlm) {
  Matrix44 m;
  Vector4 eye{3, 4, 5, 1}, target{-1, 0, 2, 1}, up{0, 1, 0, 0};
  Matrix44::lookAtRH(m, eye, target, up);
  expectNear(m, fromGlm(glm::lookAtRH(glm::vec3(3, 4, 5), glm::vec3(-1, 0, 2), glm::vec3(0, 1, 0))), 2e-6f);

  Matrix44::perspectiveFovAspectRH(m, 1.1f, 16.0f / 9.0f, 0.5f, 300.0f);
  expectNear(m, fromGlm(glm::perspectiveRH_ZO(1.1f, 16.0f / 9.0f, 0.5f, 300.0f)), 1e-5f);

  // The horizontal form: angle spans x, aspect scales y.
  Matrix44::perspectiveFovRH(m, 0, 0, 1, 1.2f, 1.5f, 0.1f, 100.0f);
  // Converts the horizontal angle to the vertical one glm expects: tan(0.6) is about 0.684,
  // divided by 1.5 gives 0.456, and twice its arctangent is about 0.856.
  float fovY = 2.0f * std::atan(std::tan(0.6f) / 1.5f);
  expectNear(m, fromGlm(glm::perspectiveRH_ZO(fovY, 1.5f, 0.1f, 100.0f)), 1e-5f);

  Matrix44::orthoOffCenterLH(m, -3, 5, 4, -2, 1, 50);  // top before bottom
  expectNear(m, fromGlm(glm::orthoLH_ZO(-3.0f, 5.0f, -2.0f, 4.0f, 1.0f, 50.0f)), 1e-6f);
}

TEST(Matrix44Test, PerspectiveFovRHOffsetsAndDivisor) {
  Matrix44 m;
  Matrix44::perspectiveFovRH(m, 0.25f, -0.5f, 2.0f, 1.0f, 2.0f, 1.0f, 10.0f);
  // The divisor 2 scales the tangent: 1 / (2 * tan 0.5) is about 0.915, and the aspect of 2
  // doubles that for y.
  float m00 = 1.0f / (2.0f * std::tan(0.5f));
  EXPECT_FLOAT_EQ(m.m[0][0], m00);
  EXPECT_FLOAT_EQ(m.m[1][1], m00 * 2.0f);
  // The two offsets differ in sign handling: the first, 0.25, is stored negated, while the second,
  // -0.5, is stored as given.
  EXPECT_FLOAT_EQ(m.m[2][0], -0.25f);
  EXPECT_FLOAT_EQ(m.m[2][1], -0.5f);
  // This element makes clip w equal to -z, the distance in front of a right-handed camera.
  EXPECT_FLOAT_EQ(m.m[2][3], -1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);
}

// A camera mirrored under water: the clip plane y = 0 replaces the near plane.
TEST(Matrix44Test, ObliqueNearPlaneClipsAtThePlane) {
  Matrix44 view, projection, oblique;
  Matrix44::lookAtRH(view, {0, -5, 10, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  Matrix44::perspectiveFovAspectRH(projection, 1.0f, 1.0f, 0.5f, 100.0f);
  math::Plane water{{0, 0, 0, 0}, {0, 1, 0, 0}};
  Matrix44::setObliqueNearPlane(oblique, projection, view, water);
  for (int i = 0; i < 4; ++i) {
    // Only the third column, which produces clip z, may change. Screen position and w must stay as
    // in the plain projection.
    for (int j : {0, 1, 3}) EXPECT_EQ(oblique.m[i][j], projection.m[i][j]);
  }
  Matrix44 viewProj;
  Matrix44::multiply(viewProj, view, oblique);
  // Clip depth starts at 0 at the near plane, so points on the water must give 0, points above it
  // a positive value and points below it a negative one, which is clipped.
  struct Case {
    Vector4 p;
    int side;  // sign of clip z: 0 on the plane
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, 0}, {{3, 0, -7, 1}, 0}, {{-2, 0, 4, 1}, 0},
      {{0, 1, -5, 1}, 1}, {{0, -1, -5, 1}, -1},
  };
  for (const Case& c : cases) {
    Vector4 clip;
    Matrix44::transformVector4(clip, c.p, viewProj);
    // The division keeps the sign of clip z only for positive w, so the case points have to lie in
    // front of the camera.
    ASSERT_GT(clip.w, 0.0f);
    float z = clip.z / clip.w;
    if (c.side == 0) {
      EXPECT_NEAR(z, 0.0f, 1e-5f);
    } else {
      EXPECT_EQ(z > 0.0f ? 1 : -1, c.side);
    }
  }
}

}  // namespace
