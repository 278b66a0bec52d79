/*
 * Checks the 4x4 and 3x3 transform helpers and the matrix inverses and determinants, using GLM or
 * hand-worked numbers as the reference. Matrices are copied into GLM index for index, so a product
 * here equals the GLM product with its factors swapped: the local forms multiply on GLM's right,
 * the world forms on its left. The helpers change their matrix in place, so a case that needs the
 * starting value first copies it back. Refused calls are checked byte by byte, since they must
 * write nothing.
 */
#include "math/r3d/matrix.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <random>

#include "math/types/matrix33.h"
#include "math/types/matrix44.h"

// GLM keeps column vectors: our row-vector matrix M is GLM's transpose.
namespace {

// Row 3, which holds the translation, lands in GLM's column 3, so the copy needs no explicit
// transpose.
glm::mat4 toGlm(const r3dMATR& m) {
  glm::mat4 g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g[r][c] = m.m[r][c];  // g[column][row] of the transpose
  return g;
}

void expectMatrixNear(const r3dMATR& m, const glm::mat4& g, float t = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], g[r][c], t) << r << "," << c;
}

r3dMATR sample() {
  // A rotation of 30 degrees about x, a scale and a translation.
  r3dMATR m;
  // The unequal scales do not commute with the rotation, so mixing up local and world order
  // changes the result. The last call sets row 3 outright, which leaves exactly (5, -6, 7) for the
  // getter test to compare without a tolerance.
  r3dMatrixSetRotationX(&m, 30);
  r3dMatrixScale(&m, 2, 3, 4, kR3dLocal);
  r3dMatrixTranslate(&m, 5, -6, 7, kR3dSet);
  return m;
}

TEST(R3dMatrixTest, RotationAboutXMatchesGlm) {
  r3dMATR m;
  r3dMatrixSetRotationX(&m, 30);
  expectMatrixNear(m, glm::rotate(glm::mat4(1), glm::radians(30.0f), glm::vec3(1, 0, 0)));
}

TEST(R3dMatrixTest, TranslateModesMatchGlm) {
  const r3dMATR base = sample();
  const glm::vec3 d(1, 2, 3);
  r3dMATR m = base;
  r3dMatrixTranslate(&m, d.x, d.y, d.z, kR3dLocal);
  // A local offset is first turned and scaled by rows 0 to 2, while the world form below adds it
  // to row 3 as it is.
  expectMatrixNear(m, glm::translate(toGlm(base), d));
  m = base;
  r3dMatrixTranslate(&m, d.x, d.y, d.z, kR3dWorld);
  expectMatrixNear(m, glm::translate(glm::mat4(1), d) * toGlm(base));
  m = base;
  r3dMatrixTranslate(&m, d.x, d.y, d.z, kR3dSet);
  EXPECT_EQ(m.m[3][0], 1);
  EXPECT_EQ(m.m[3][2], 3);
  // Twelve floats are rows 0 to 2: setting the position must leave the axes bit for bit as they
  // were.
  EXPECT_EQ(std::memcmp(m.m, base.m, 12 * sizeof(float)), 0);
}

TEST(R3dMatrixTest, TranslateLocallyOnARotatedMatrixMovesAlongItsAxes) {
  r3dMATR m = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};  // 90 degrees about y
  // Row 0 is (0, 0, -1), so one unit along local x moves the position to (0, 0, -1).
  r3dMatrixTranslate(&m, 1, 0, 0, kR3dLocal);
  EXPECT_EQ(m.m[3][0], 0);
  EXPECT_EQ(m.m[3][2], -1);
  // This continues from that position, so only x changes, from 0 to 1.
  r3dMatrixTranslate(&m, 1, 0, 0, kR3dWorld);
  EXPECT_EQ(m.m[3][0], 1);
}

TEST(R3dMatrixTest, ScaleModesMatchGlm) {
  const r3dMATR base = sample();
  const glm::vec3 s(2, 0.5f, -3);
  r3dMATR m = base;
  r3dMatrixScale(&m, s.x, s.y, s.z, kR3dLocal);
  expectMatrixNear(m, glm::scale(toGlm(base), s));
  m = base;
  r3dMatrixScale(&m, s.x, s.y, s.z, kR3dWorld);
  // World scaling also scales the position, here from (5, -6, 7) to (10, -3, -21); the local form
  // leaves row 3 alone.
  expectMatrixNear(m, glm::scale(glm::mat4(1), s) * toGlm(base));
  // Mode 0 replaces only the diagonal.
  m = base;
  r3dMatrixScale(&m, s.x, s.y, s.z, kR3dSet);
  // The expected value reads s as three consecutive floats, so r must stay below 3; element [3][3]
  // keeps its base value.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(m.m[r][c], r == c && r < 3 ? (&s.x)[r] : base.m[r][c]);
}

TEST(R3dMatrixTest, UnknownModesLeaveMatricesAlone) {
  const r3dMATR base = sample();
  r3dMATR m = base;
  r3dMatrixTranslate(&m, 1, 2, 3, 3);
  r3dMatrixScale(&m, 1, 2, 3, 3);
  EXPECT_EQ(std::memcmp(&m, &base, sizeof m), 0);
  float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float src[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  float copy[9];
  std::memcpy(copy, m3, sizeof m3);
  // The 3x3 helpers take only two coordinates, so the last argument here is already the mode.
  r3dMatrix3Translate(m3, 1, 2, 3);
  r3dMatrix3Scale(m3, 1, 2, -1);
  r3dMatrix3Apply(m3, src, 3);
  r3dMatrix3Rotate(m3, 30, 3);
  EXPECT_EQ(std::memcmp(m3, copy, sizeof m3), 0);
}

TEST(R3dMatrixTest, Getters) {
  const r3dMATR m = sample();
  r3dV v;
  r3dMatrixGetAxisX(&m, &v);
  EXPECT_EQ(v.x, m.m[0][0]);
  r3dMatrixGetAxisY(&m, &v);
  // Reading a column instead of a row would show here: [1][2] is 3 * sin 30 = 1.5, while [2][1] is
  // -4 * sin 30 = -2.
  EXPECT_EQ(v.z, m.m[1][2]);
  r3dMatrixGetAxisZ(&m, &v);
  EXPECT_EQ(v.y, m.m[2][1]);
  r3dMatrixGetPosition(&m, &v);
  EXPECT_EQ(v.x, 5);
  EXPECT_EQ(v.y, -6);
  EXPECT_EQ(v.z, 7);
}

glm::mat3 toGlm3(const float m[9]) {
  glm::mat3 g;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g[r][c] = m[r * 3 + c];
  return g;
}

void expect3Near(const float m[9], const glm::mat3& g) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r * 3 + c], g[r][c], 1e-5f) << r << "," << c;
}

TEST(R3dMatrix3Test, ModesMatchGlm) {
  // A rotation with cosine 0.8 and sine 0.6; elements 6 and 7 hold the position (3, 4). The shear
  // in the other matrix makes the two product orders differ.
  const float base[9] = {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3, 4, 1};
  const float other[9] = {2, 0, 0, 0.5f, 1, 0, -1, 2, 1};
  float m[9];

  std::memcpy(m, base, sizeof m);
  r3dMatrix3Apply(m, other, kR3dLocal);
  expect3Near(m, toGlm3(base) * toGlm3(other));  // (other x base) transposed
  std::memcpy(m, base, sizeof m);
  r3dMatrix3Apply(m, other, kR3dWorld);
  expect3Near(m, toGlm3(other) * toGlm3(base));
  r3dMatrix3Apply(m, other, kR3dSet);
  expect3Near(m, toGlm3(other));

  std::memcpy(m, base, sizeof m);
  r3dMatrix3Translate(m, 2, -1, kR3dLocal);
  // The offset (2, -1) runs along the rows: x = 3 + 1.6 + 0.6 = 5.2 and y = 4 + 1.2 - 0.8 = 4.4.
  EXPECT_FLOAT_EQ(m[6], 3 + 0.8f * 2 + 0.6f);
  EXPECT_FLOAT_EQ(m[7], 4 + 0.6f * 2 - 0.8f);
  r3dMatrix3Translate(m, 1, 1, kR3dWorld);
  EXPECT_FLOAT_EQ(m[7], 4 + 0.6f * 2 - 0.8f + 1);
  r3dMatrix3Translate(m, 9, 8, kR3dSet);
  EXPECT_EQ(m[6], 9);

  std::memcpy(m, base, sizeof m);
  // Locally row 0 is doubled and row 1 tripled, and the position stays. The world call that
  // follows scales columns, so (3, 4) becomes (6, 12).
  r3dMatrix3Scale(m, 2, 3, kR3dLocal);
  EXPECT_FLOAT_EQ(m[1], 1.2f);
  EXPECT_FLOAT_EQ(m[3], -1.8f);
  EXPECT_FLOAT_EQ(m[6], 3);
  r3dMatrix3Scale(m, 2, 3, kR3dWorld);
  EXPECT_FLOAT_EQ(m[6], 6);
  EXPECT_FLOAT_EQ(m[7], 12);
  r3dMatrix3Scale(m, 5, 6, kR3dSet);
  EXPECT_EQ(m[0], 5);
  EXPECT_EQ(m[4], 6);

  float rot[9];
  r3dMatrix3SetRotation(rot, 90);
  // A positive angle takes the row vector (1, 0) to (0, -1).
  expect3Near(rot, glm::mat3(0, -1, 0, 1, 0, 0, 0, 0, 1));
  std::memcpy(m, base, sizeof m);
  r3dMatrix3Rotate(m, 90, kR3dWorld);
  float expected[9];
  r3dMatrix3Multiply(base, rot, expected);
  expect3Near(m, toGlm3(expected));

  float a[9];
  std::memcpy(a, base, sizeof a);
  r3dMatrix3Multiply(a, other, a);  // the output may be an input
  expect3Near(a, toGlm3(other) * toGlm3(base));
}

TEST(Matrix44Test, InverseMatchesGlmOnAffineMatrices) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-2, 2);
  for (int i = 0; i < 50; ++i) {
    r3dMATR m = {};
    // The last column stays 0, 0, 0, 1, which keeps every sample affine.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] = u(rng);
    m.m[3][3] = 1;
    glm::mat4 g = glm::inverse(toGlm(m));
    // Close to singular, the inverse has large elements and rounding errors would exceed the
    // absolute tolerance used below.
    if (std::fabs(glm::determinant(toGlm(m))) < 0.05f) continue;
    r3dMATR inv;
    ASSERT_TRUE(math::Matrix44::inverseChecked(m.m, inv.m));
    expectMatrixNear(inv, g, 2e-3f);
    // This has to come last, because it overwrites the input.
    ASSERT_TRUE(math::Matrix44::tryInverse(m.m, m.m));  // in place
    expectMatrixNear(m, g, 2e-3f);
  }
}

TEST(Matrix44Test, GuardedInverseRefusesSingularAndProjectionMatrices) {
  r3dMATR out;
  // The fill pattern makes a write by a refused call visible.
  std::memset(&out, 0x5A, sizeof out);
  const r3dMATR before = out;
  const r3dMATR singular = {{{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}}};
  EXPECT_FALSE(math::Matrix44::inverseChecked(singular.m, out.m));
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);

  // A perspective matrix is invertible, so the refusal below is about its form and not about a
  // zero determinant.
  glm::mat4 proj = glm::perspectiveRH_ZO(1.0f, 1.5f, 0.1f, 100.0f);
  r3dMATR p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) p.m[r][c] = proj[r][c];
  ASSERT_EQ(p.m[3][3], 0.0f);
  EXPECT_FALSE(math::Matrix44::tryInverse(p.m, out.m));
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

TEST(Matrix44Test, MinorsAndDeterminants) {
  const r3dMATR m = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}};
  const int rows[3] = {0, 1, 2}, cols[3] = {0, 1, 2}, rows2[3] = {1, 2, 3}, cols2[3] = {1, 2, 3};
  EXPECT_EQ(math::Matrix44::minorDeterminant(m.m, rows, cols), 24);
  // Rows and columns 1 to 3 include the translation row, yet the zeros above the diagonal leave 3
  // * 4 * 1 = 12.
  EXPECT_EQ(math::Matrix44::minorDeterminant(m.m, rows2, cols2), 12);
  const float a[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
  EXPECT_EQ(math::Matrix33::determinant(a), glm::determinant(glm::mat3(1, 2, 3, 0, 1, 4, 5, 6, 0)));
  // Worked by hand: 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1.
  EXPECT_EQ(math::Matrix33::determinant(a), 1);
}

}  // namespace
