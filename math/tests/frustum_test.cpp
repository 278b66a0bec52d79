/*
 * Checks the extraction of six frustum planes from a view-projection matrix and the sphere and box
 * tests built on them. Planes face inwards, and a shape is rejected only when it lies wholly
 * behind one of them, so touching a plane still passes. Hand-made frusta pin the edge cases:
 * contact, negative zero and planes without a normal. Randomized tests then compare the answers
 * with the same inequalities computed in double, leaving out cases too close to call in float.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "math/frustum/frustum.h"
#include "math/tests/glm_bridge.h"
#include "math/types/plane.h"

namespace {

using math::AABB;
using math::Frustum;
using math::Matrix44;
using math::Vector4;
using namespace testing_math;

Matrix44 cameraViewProjection(const glm::vec3& eye, const glm::vec3& target) {
  glm::mat4 view = glm::lookAtRH(eye, target, glm::vec3(0, 1, 0));
  glm::mat4 proj = glm::perspectiveRH_ZO(1.0f, 1.3f, 0.5f, 80.0f);
  // GLM applies the right-hand factor first, so this is view then projection; copied into a
  // row-vector matrix it has the same meaning.
  return fromGlm(proj * view);
}

// The published Direct3D extraction, with its 1-based _rc element names.
std::array<Vector4, 6> publishedPlanes(const Matrix44& m) {
  // A row vector's clip coordinate is its dot product with one column, so the inequalities 0 <= z
  // <= w, -w <= x <= w and -w <= y <= w turn into sums and differences of columns. The order of
  // the planes has to match Frustum::planes, since the test compares them by index.
  auto e = [&](int r, int c) { return m.m[r - 1][c - 1]; };
  std::array<Vector4, 6> p = {{
      {e(1, 3), e(2, 3), e(3, 3), e(4, 3)},                                        // near
      {e(1, 4) - e(1, 3), e(2, 4) - e(2, 3), e(3, 4) - e(3, 3), e(4, 4) - e(4, 3)},  // far
      {e(1, 4) - e(1, 1), e(2, 4) - e(2, 1), e(3, 4) - e(3, 1), e(4, 4) - e(4, 1)},  // right
      {e(1, 4) + e(1, 1), e(2, 4) + e(2, 1), e(3, 4) + e(3, 1), e(4, 4) + e(4, 1)},  // left
      {e(1, 4) + e(1, 2), e(2, 4) + e(2, 2), e(3, 4) + e(3, 2), e(4, 4) + e(4, 2)},  // bottom
      {e(1, 4) - e(1, 2), e(2, 4) - e(2, 2), e(3, 4) - e(3, 2), e(4, 4) - e(4, 2)},  // top
  }};
  for (Vector4& v : p) {
    // Dividing w along with the normal turns the plane's value at a point into a distance in world
    // units, which the sphere test needs to compare with a radius.
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = {v.x / len, v.y / len, v.z / len, v.w / len};
  }
  return p;
}

TEST(FrustumTest, PlanesAreThePublishedExtraction) {
  Matrix44 vp = cameraViewProjection({3, 2, 10}, {0, 0, 0});
  Frustum f;
  f.setFromMatrix(vp);
  auto want = publishedPlanes(vp);
  for (int i = 0; i < 6; ++i) expectNear(f.planes[i], want[i], 1e-6f);
  expectNear(f.matrix, vp, 0.0f);
}

TEST(FrustumTest, PlaneNormalize) {
  struct Case {
    Vector4 in, out;
  };
  // The first normal has length 5, so w goes from 10 to 2. A zero normal gives a zero plane, its w
  // of 7 dropped, instead of a division by zero.
  const Case cases[] = {
      {{0, 3, 4, 10}, {0, 0.6f, 0.8f, 2}},
      {{-2, 0, 0, 1}, {-1, 0, 0, 0.5f}},
      {{0, 0, 0, 7}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector4 out;
    math::Plane::normalize(c.in, out);
    expectNear(out, c.out, 1e-7f);
  }
}

// An orthographic box: x and y in [-1, 1], z in [0, 10].
Frustum unitOrtho() {
  Frustum f;
  Matrix44 m;
  Matrix44::orthoOffCenterLH(m, -1, 1, 1, -1, 0, 10);
  f.setFromMatrix(m);
  return f;
}

TEST(FrustumTest, SphereAtItsRadiusBehindAPlaneStillPasses) {
  Frustum f = unitOrtho();
  struct Case {
    float x, radius;
    bool in;
  };
  // At x = 1.5 the distance to the plane x = 1 is -0.5, and adding the radius 0.5 gives exactly 0,
  // which passes. At 1.5001 the sum is about -0.0001 and the sphere is out.
  const Case cases[] = {{1.5f, 0.5f, true}, {1.5001f, 0.5f, false}, {0.0f, 0.0f, true}, {-1.75f, 0.75f, true},
                        {-1.76f, 0.75f, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.intersectsSphere({{c.x, 0, 5, 0}, c.radius}), c.in) << c.x;
  }
}

TEST(FrustumTest, BoxTouchingAPlanePassesAndNegativeZeroIsOutside) {
  Frustum f = unitOrtho();
  EXPECT_TRUE(f.intersectsAABB({{1, 0, 1, 0}, {2, 1, 2, 0}}));
  EXPECT_FALSE(f.intersectsAABB({{1.0001f, 0, 1, 0}, {2, 1, 2, 0}}));
  // The box encloses the whole frustum, so none of its corners is inside, yet no plane has all of
  // it behind.
  EXPECT_TRUE(f.intersectsAABB({{-5, -5, -5, 0}, {5, 5, 5, 0}}));

  Frustum g;
  // A plane of (0, 0, 0, 1) is 1 everywhere and rejects nothing, which leaves planes[2] to decide.
  for (Vector4& p : g.planes) p = {0, 0, 0, 1};
  // Each product -1 * 0 is -0.0, and adding a w of -0.0 keeps the sum at -0.0. The box must be
  // rejected, so the test goes by the sign bit; a plain "< 0" would let it pass. With w = +0.0 the
  // sum becomes +0.0 and passes.
  g.planes[2] = {-1, -1, -1, -0.0f};
  AABB origin = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_FALSE(g.intersectsAABB(origin));
  g.planes[2].w = 0.0f;
  EXPECT_TRUE(g.intersectsAABB(origin));
}

TEST(FrustumTest, NearPlaneOfAPerspectiveIsClipZZero) {
  Matrix44 proj;
  Matrix44::perspectiveFovAspectRH(proj, 1.0f, 1.0f, 1.0f, 100.0f);
  Frustum f;
  f.setFromMatrix(proj);
  // The view looks down -z: clip z is below 0 nearer than 1.
  EXPECT_FALSE(f.intersectsSphere({{0, 0, -0.9f, 0}, 0.05f}));
  EXPECT_TRUE(f.intersectsSphere({{0, 0, -1.1f, 0}, 0.05f}));
  EXPECT_FALSE(f.intersectsAABB({{-0.1f, -0.1f, -0.95f, 0}, {0.1f, 0.1f, -0.9f, 0}}));
  EXPECT_TRUE(f.intersectsAABB({{-0.1f, -0.1f, -1.5f, 0}, {0.1f, 0.1f, -0.9f, 0}}));
}

TEST(FrustumTest, ZeroThirdColumnGivesANearPlaneEveryPointPasses) {
  Matrix44 m;
  Matrix44::orthoOffCenterLH(m, -1, 1, 1, -1, 0, 10);
  // The near plane is this column alone, so it becomes zero and gives 0 for any point, which
  // counts as inside. That is why a sphere of radius 0 far behind the box still passes.
  for (auto& row : m.m) row[2] = 0.0f;
  Frustum f;
  f.setFromMatrix(m);
  expectNear(f.planes[Frustum::kNear], {0, 0, 0, 0}, 0.0f);
  EXPECT_TRUE(f.intersectsSphere({{0, 0, -1e6f, 0}, 0}));
  EXPECT_TRUE(f.intersectsAABB({{0, 0, -1e6f, 0}, {0, 0, -1e6f, 0}}));
}

// The exact answer: a box is out when all eight corners fail one clip
// inequality, the clip coordinates computed in double.
bool boxVisibleExact(const glm::dmat4& boxToClip, const AABB& box, double& margin) {
  glm::dvec4 clip[8];
  for (int k = 0; k < 8; ++k) {
    // The three low bits of k choose min or max per axis, which walks through the eight corners.
    glm::dvec4 p((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                 (k & 4) ? box.max.z : box.min.z, 1.0);
    clip[k] = boxToClip * p;
  }
  margin = std::numeric_limits<double>::infinity();
  bool visible = true;
  for (int plane = 0; plane < 6; ++plane) {
    // The corner farthest inside decides: if even its value is negative, the whole box is behind
    // this plane. A box outside the frustum but not behind any single plane therefore counts as
    // visible, as in the code under test.
    double best = -std::numeric_limits<double>::infinity();
    for (const glm::dvec4& c : clip) {
      double v = plane == 0 ? c.z
                 : plane == 1 ? c.w - c.z
                 : plane == 2 ? c.w - c.x
                 : plane == 3 ? c.w + c.x
                 : plane == 4 ? c.w + c.y
                              : c.w - c.y;
      best = std::max(best, v);
    }
    // How close the answer is to changing, taken over the six planes. Callers skip small margins,
    // where float rounding alone could flip the result.
    margin = std::min(margin, std::fabs(best));
    if (best < 0.0) visible = false;
  }
  return visible;
}

AABB randomBox(std::mt19937& rng, float spread, float size) {
  Vector4 c = randomVector(rng, -spread, spread);
  // Half sizes start at 0.01, so min stays below max on each axis.
  Vector4 h = randomVector(rng, 0.01f, size);
  return {{c.x - h.x, c.y - h.y, c.z - h.z, 0}, {c.x + h.x, c.y + h.y, c.z + h.z, 0}};
}

TEST(FrustumTest, BoxesAgreeWithExactCornerTests) {
  std::mt19937 rng(31);
  Matrix44 vp = cameraViewProjection({5, 3, 20}, {0, 0, 0});
  Frustum f;
  f.setFromMatrix(vp);
  glm::dmat4 toClip(toGlm(vp));
  int compared = 0, visible = 0;
  for (int n = 0; n < 4000; ++n) {
    AABB box = randomBox(rng, 40, 4);
    double margin;
    bool want = boxVisibleExact(toClip, box, margin);
    if (margin < 1e-2) continue;
    ++compared;
    visible += want;
    EXPECT_EQ(f.intersectsAABB(box), want) << n;
  }
  // Guards against an empty success: few cases may be skipped, and both answers have to occur at
  // least 100 times.
  EXPECT_GT(compared, 3900);
  EXPECT_GT(visible, 100);
  EXPECT_LT(visible, compared - 100);
}

TEST(FrustumTest, TransformedBoxesAgreeWithExactCornerTests) {
  std::mt19937 rng(32);
  Matrix44 vp = cameraViewProjection({-4, 6, 18}, {1, 0, -2});
  Frustum f;
  f.setFromMatrix(vp);
  int compared = 0, visible = 0;
  for (int n = 0; n < 4000; ++n) {
    // The fixed z of 1 keeps the vector from having zero length before it is normalized.
    glm::vec3 axis = glm::normalize(glm::vec3(uniform(rng, -1, 1), uniform(rng, -1, 1), 1.0f));
    glm::mat4 boxToWorld = glm::translate(glm::mat4(1.0f), glm::vec3(uniform(rng, -40, 40), uniform(rng, -40, 40),
                                                                     uniform(rng, -40, 40)));
    boxToWorld = glm::rotate(boxToWorld, uniform(rng, -3, 3), axis);
    AABB box = randomBox(rng, 2, 4);
    double margin;
    // The box stays in its own space and the combined matrix takes its corners to clip space, the
    // local transform first.
    bool want = boxVisibleExact(glm::dmat4(toGlm(vp)) * glm::dmat4(boxToWorld), box, margin);
    if (margin < 1e-2) continue;
    ++compared;
    visible += want;
    EXPECT_EQ(math::testBoxAgainstFrustumPlanes(f, fromGlm(boxToWorld), box), want) << n;
  }
  EXPECT_GT(compared, 3900);
  EXPECT_GT(visible, 100);
}

TEST(FrustumTest, SpheresAgreeWithExactDistances) {
  std::mt19937 rng(33);
  Matrix44 vp = cameraViewProjection({2, 9, 15}, {0, 1, 0});
  Frustum f;
  f.setFromMatrix(vp);
  auto planes = publishedPlanes(vp);
  for (int n = 0; n < 2000; ++n) {
    Vector4 c = randomVector(rng, -40, 40);
    float r = uniform(rng, 0, 5);
    bool want = true;
    double margin = 1e9;
    for (const Vector4& p : planes) {
      // Signed distance plus radius: negative means the sphere is wholly behind this plane.
      double d = double(p.x) * c.x + double(p.y) * c.y + double(p.z) * c.z + p.w + r;
      margin = std::min(margin, std::fabs(d));
      if (d < 0) want = false;
    }
    if (margin < 1e-2) continue;
    EXPECT_EQ(f.intersectsSphere({{c.x, c.y, c.z, 0}, r}), want) << n;
  }
}

}  // namespace
