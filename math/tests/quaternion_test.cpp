/*
 * Checks quaternion conversions and normalised blending against GLM, on fixed-seed random
 * rotations and a few exact cases. Two component orders are in use: Quaternion is filled as w, x,
 * y, z, while the Vector4 form holds x, y, z, w. Quaternions from GLM are compared regardless of
 * overall sign, because both signs describe the same rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "math/tests/glm_bridge.h"
#include "math/types/matrix44.h"
#include "math/types/quaternion.h"

namespace {

using math::Matrix44;
using math::Quaternion;
using math::Vector4;
using namespace testing_math;

void expectSameRotation(const Quaternion& q, const glm::quat& g, float tol) {
  // q and -q are the same rotation.
  float s = (q.w * g.w + q.x * g.x + q.y * g.y + q.z * g.z) < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(q.w, s * g.w, tol);
  EXPECT_NEAR(q.x, s * g.x, tol);
  EXPECT_NEAR(q.y, s * g.y, tol);
  EXPECT_NEAR(q.z, s * g.z, tol);
}

glm::quat randomRotation(std::mt19937& rng, float maxAngle) {
  glm::vec3 axis(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1));
  // The small shift keeps a draw of all zeros from being normalised, which would divide by zero.
  return glm::angleAxis(uniform(rng, -maxAngle, maxAngle), glm::normalize(axis + glm::vec3(0.01f, 0, 0)));
}

TEST(QuaternionTest, FromMatrixAgreesWithGlmOnEveryBranch) {
  std::mt19937 rng(21);
  // Small angles take the trace branch; near half turns the diagonal ones.
  for (float maxAngle : {0.5f, 3.1f}) {
    for (int n = 0; n < 40; ++n) {
      glm::quat g = randomRotation(rng, maxAngle);
      Quaternion q;
      Quaternion::fromMatrix44(q, fromGlm(glm::mat4_cast(g)));
      expectSameRotation(q, g, 1e-5f);
    }
  }
  // In a half turn w is about 0 and the trace is -1, so dividing by w would fail. Each axis makes
  // a different diagonal element the largest.
  for (glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
    glm::quat g = glm::angleAxis(3.14159265f, axis);
    Quaternion q;
    Quaternion::fromMatrix44(q, fromGlm(glm::mat4_cast(g)));
    expectSameRotation(q, g, 1e-6f);
  }
}

TEST(QuaternionTest, HalfTurnAboutYTakesTheDiagonalBranch) {
  Matrix44 m;
  // The angle is in radians, and the diagonal becomes -1, 1, -1.
  Matrix44::setRotationY(m, 3.14159265f);
  Quaternion q;
  Quaternion::fromMatrix44(q, m);
  EXPECT_NEAR(q.y, 1.0f, 1e-6f);
  EXPECT_NEAR(q.w, 0.0f, 1e-6f);
}

TEST(QuaternionTest, ToMatrixAgreesWithGlm) {
  std::mt19937 rng(22);
  for (int n = 0; n < 20; ++n) {
    glm::quat g = randomRotation(rng, 3.1f);
    Matrix44 m;
    Quaternion::toMatrix44(m, {g.w, g.x, g.y, g.z});
    glm::mat4 want = glm::mat4_cast(g);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], 1e-6f);
      // Only the 3x3 part is a rotation: column 3 repeats column 2 and row 3 is all zeros, [3][3]
      // included. A caller that needs a full transform has to fill these in.
      EXPECT_EQ(m.m[i][3], m.m[i][2]);
    }
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[3][j], 0.0f);
  }
}

TEST(QuaternionTest, NlerpTakesTheShorterArc) {
  std::mt19937 rng(23);
  for (int n = 0; n < 20; ++n) {
    glm::quat a = randomRotation(rng, 1.0f), b = randomRotation(rng, 1.0f);
    // GLM's side is a plain weighted sum, so both inputs must first lie on the same side.
    if (glm::dot(a, b) < 0.0f) b = -b;
    float t = uniform(rng, 0, 1);
    Quaternion out;
    // The far copy of b gives the same result.
    Quaternion::nlerp(out, {a.w, a.x, a.y, a.z}, {-b.w, -b.x, -b.y, -b.z}, t);
    expectSameRotation(out, glm::normalize(a * (1.0f - t) + b * t), 2e-6f);
  }
}

TEST(QuaternionTest, NlerpOfAQuaternionAndItsNegation) {
  Quaternion q = {0.5f, 0.5f, 0.5f, 0.5f}, out;
  // Without the sign flip the halfway sum would be the zero vector, which has no direction to
  // normalise.
  Quaternion::nlerp(out, q, {-0.5f, -0.5f, -0.5f, -0.5f}, 0.5f);
  EXPECT_NEAR(out.w, 0.5f, 1e-6f);
  EXPECT_NEAR(out.x, 0.5f, 1e-6f);
  EXPECT_NEAR(out.y, 0.5f, 1e-6f);
  EXPECT_NEAR(out.z, 0.5f, 1e-6f);
}

TEST(QuaternionTest, AxisAngleAgreesWithGlm) {
  Vector4 q;
  Quaternion::fromAxisAngleDeg(60.0f, {0, 0.6f, 0.8f, 0}, q);
  glm::quat g = glm::angleAxis(glm::radians(60.0f), glm::vec3(0, 0.6f, 0.8f));
  expectNear(q, {g.x, g.y, g.z, g.w}, 1e-6f);
  // The axis is taken as it is.
  Quaternion::fromAxisAngleDeg(60.0f, {0, 0, 2, 0}, q);
  // An axis of length 2 gives z = 2 * sin 30 = 1 beside w = cos 30, so the result is not a unit
  // quaternion; callers must pass a unit axis to get one.
  expectNear(q, {0, 0, 1.0f, 0.8660254f}, 1e-6f);
}

TEST(QuaternionTest, XyzwToMatrix) {
  glm::quat g = glm::angleAxis(0.8f, glm::normalize(glm::vec3(1, 2, 3)));
  glm::mat4 want = glm::mat4_cast(g);
  // The length is divided out, so all three scales must give the same matrix.
  for (float scale : {1.0f, 3.0f, 0.2f}) {
    Matrix44 m;
    math::quatXyzwToMatrix44({g.x * scale, g.y * scale, g.z * scale, g.w * scale}, m);
    expectNear(m, fromGlm(want), 2e-6f);
  }
  Matrix44 m;
  // The squared length is only 2e-8, and the result is exactly the identity instead of the quarter
  // turn about x that normalising would give.
  math::quatXyzwToMatrix44({1e-4f, 0, 0, 1e-4f}, m);
  expectNear(m, identity(), 0.0f);
}

}  // namespace
