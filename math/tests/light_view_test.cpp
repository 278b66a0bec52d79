/*
 * Checks how a light's view is turned about the light direction, measured by the area its points
 * cover, and fitted by whole-degree steps or by hull edges before it becomes a view-projection.
 * The helpers rebuild the expected starting view with glm and the box from the projected points,
 * so the fits are compared with a separate calculation. Point clouds come from fixed seeds. The
 * later tests rely on the turning and area functions that the first two tests check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "math/light_view/light_view.h"
#include "math/tests/glm_bridge.h"

namespace {

using math::Matrix44;
using math::Vector4;
using namespace testing_math;
using Points = std::vector<Vector4>;

// The starting view of a light: a look-at from the origin along it, up from
// the world axis farther from the direction.
Matrix44 plainView(const Vector4& dir) {
  glm::vec3 n = glm::normalize(glm::vec3(dir.x, dir.y, dir.z));
  // The helper axis must not be nearly parallel to n, or the cross product below would be close to
  // zero. For kLight, n.x is about 0.28, so the x axis is used.
  glm::vec3 h = std::fabs(n.x) < 0.7f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
  // The view looks towards -n. A right-handed view looks down its negative z, so n itself comes
  // out as +z.
  return fromGlm(glm::lookAtRH(glm::vec3(0), -n, glm::cross(n, h)));
}

Matrix44 orthoOfBounds(const Matrix44& view, const Points& pts) {
  // These starting values are the unit box, and they survive only when there are no points.
  glm::vec3 lo(0), hi(1);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    glm::vec4 p = toGlm(view) * glm::vec4(pts[i].x, pts[i].y, pts[i].z, 1);
    glm::vec3 q(p);
    // The first point replaces the unit box instead of widening it; otherwise a cloud away from
    // the origin would get bounds that are too large.
    lo = i ? glm::min(lo, q) : q;
    hi = i ? glm::max(hi, q) : q;
  }
  Matrix44 m;
  // orthoOffCenterLH takes top before bottom, so passing lo.y first mirrors y: lo.y lands on +1
  // and hi.y on -1.
  Matrix44::orthoOffCenterLH(m, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
  return m;
}

Points randomCloud(std::mt19937& rng, int n) {
  Points pts;
  // Stretched and sheared so that the best turn is well defined.
  for (int i = 0; i < n; ++i) {
    float a = uniform(rng, -1, 1), b = uniform(rng, -1, 1), c = uniform(rng, -1, 1);
    pts.push_back({8 * a + 2 * b, 3 * b + c, 1.5f * c - a, 1});
  }
  return pts;
}

const Vector4 kLight = {0.3f, -1.0f, 0.2f, 0};

TEST(LightViewTest, RotateTurnsTheUpVectorInTheImagePlane) {
  Matrix44 v = plainView(kLight), turned;
  float angle = 0.6f;
  // The angle is passed as its cosine and sine and is measured from v's x axis, so cosine 1 and
  // sine 0 is not the identity: it makes v's x axis the new up.
  math::rotateLightView(turned, v, kLight, std::cos(angle), std::sin(angle));
  // The view direction stays; world up of the turned view is at angle from v's x.
  Vector4 fwd, up;
  glm::vec3 n = glm::normalize(glm::vec3(kLight.x, kLight.y, kLight.z));
  math::transformVector(fwd, {n.x, n.y, n.z, 0}, turned);
  expectNear(fwd, {0, 0, 1, 0}, 2e-6f);  // -n is looked at, so n points backwards
  Matrix44 inv;
  Matrix44::inverseRigid(inv, v);
  Vector4 worldUp;
  // Carries the direction at that angle in v's image plane back to world space. The turned view
  // must then send it straight up.
  math::transformVector(worldUp, {std::cos(angle), std::sin(angle), 0, 0}, inv);
  math::transformVector(up, worldUp, turned);
  expectNear(up, {0, 1, 0, 0}, 2e-6f);
}

TEST(LightViewTest, BoundsAreaAndKeepSmaller) {
  Points pts = {{0, 0, 0, 1}, {4, 1, 9, 1}, {-1, 3, 2, 1}};
  Matrix44 id = identity();
  // x runs from -1 to 4 and y from 0 to 3. Depth, which reaches 9, doesn't count.
  EXPECT_FLOAT_EQ(math::lightViewBoundsArea(id, pts), 5.0f * 3.0f);
  EXPECT_FLOAT_EQ(math::lightViewBoundsArea(id, {}), 1.0f);  // the unit box

  Matrix44 best = id, twice;
  Matrix44::setScale(twice, {2, 2, 2, 1});
  float bestArea = 15.0f;
  // The comparison is strict, so of equal candidates the earliest one kept stays.
  EXPECT_FALSE(math::keepSmallerBoundsArea(best, bestArea, id, pts));  // equal is not smaller
  EXPECT_FALSE(math::keepSmallerBoundsArea(best, bestArea, twice, pts));
  Matrix44 half;
  Matrix44::setScale(half, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_TRUE(math::keepSmallerBoundsArea(best, bestArea, half, pts));
  // The sides shrink to 2.5 and 1.5, so the area is 3.75. The matrix and its area have to be
  // replaced together, or later candidates would be compared with the wrong area.
  EXPECT_FLOAT_EQ(bestArea, 15.0f / 4.0f);
  expectNear(best, half, 0.0f);
}

TEST(LightViewTest, ProjectPointsToView2D) {
  Matrix44 m;
  Matrix44::setTranslation(m, {1, 2, 3, 1});
  math::Vector4Array out;
  Points pts = {{0, 0, 0, 1}, {1, 1, 1, 1}};
  ASSERT_TRUE(math::projectPointsToView2D(m, pts, out));
  ASSERT_EQ(out.count(), 2u);
  expectNear(out[0], {1, 2, 0, 0}, 0.0f);
  expectNear(out[1], {2, 3, 0, 0}, 0.0f);
  // The array still holds two points from the call above, so a count of 0 shows that old contents
  // are dropped.
  ASSERT_TRUE(math::projectPointsToView2D(m, {}, out));
  EXPECT_EQ(out.count(), 0u);
}

TEST(LightViewTest, StepsTakeTheFirstTurnOnTies) {
  // No points: every turn has the unit box's area.
  Matrix44 out, first;
  Matrix44 v = plainView(kLight);
  math::fitLightViewBySteps(out, kLight, {});
  // Cosine 1 and sine 0 is the turn by zero degrees. It wins because later turns with the same
  // area are not smaller.
  math::rotateLightView(first, v, kLight, 1.0f, 0.0f);
  expectNear(out, first, 1e-5f);
  bool differs = false;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) differs |= std::fabs(out.m[i][j] - v.m[i][j]) > 1e-3f;
  }
  EXPECT_TRUE(differs) << "the first turn, not the starting view";
}

TEST(LightViewTest, StepsFindTheBestWholeDegree) {
  std::mt19937 rng(71);
  Points pts = randomCloud(rng, 60);
  Matrix44 v = plainView(kLight), out;
  math::fitLightViewBySteps(out, kLight, pts);
  float got = math::lightViewBoundsArea(out, pts);
  // Ninety degrees cover every case, since a further quarter turn only swaps the rectangle's width
  // and height. The factor 1.0001 allows for rounding.
  for (int deg = 0; deg < 90; ++deg) {
    Matrix44 turned;
    float a = float(deg) * 0.017453292f;
    math::rotateLightView(turned, v, kLight, std::cos(a), std::sin(a));
    EXPECT_LE(got, math::lightViewBoundsArea(turned, pts) * 1.0001f) << deg;
  }
}

TEST(LightViewTest, HullEdgesFindTheSmallestBounds) {
  std::mt19937 rng(72);
  for (int round = 0; round < 5; ++round) {
    Points pts = randomCloud(rng, 80);
    // The fixed y of -1 keeps the random light direction from being zero.
    Vector4 light = {uniform(rng, -1, 1), -1, uniform(rng, -1, 1), 0};
    Matrix44 v = plainView(light), byHull, bySteps;
    ASSERT_TRUE(math::fitLightViewByHull(byHull, light, pts));
    math::fitLightViewBySteps(bySteps, light, pts);
    float hullArea = math::lightViewBoundsArea(byHull, pts);
    EXPECT_LE(hullArea, math::lightViewBoundsArea(bySteps, pts) * 1.0001f);
    // The smallest bounding rectangle has a side on a hull edge, so no finer
    // turn does better.
    for (int k = 0; k < 720; ++k) {
      Matrix44 turned;
      // Quarter-degree steps over half a turn, finer than the whole degrees the step fit tries.
      float a = float(k) * 3.1415927f / 720.0f;
      math::rotateLightView(turned, v, light, std::cos(a), std::sin(a));
      ASSERT_LE(hullArea, math::lightViewBoundsArea(turned, pts) * 1.0001f) << round << " " << k;
    }
  }
}

TEST(LightViewTest, HullOfOnePointKeepsThePlainView) {
  // Every point on the light's line through the origin projects to one spot;
  // a light straight down keeps the projection exact.
  const Vector4 down = {0, -1, 0, 0};
  Points pts = {{0, -1, 0, 1}, {0, -2, 0, 1}, {0, 3, 0, 1}};
  Matrix44 out;
  // A single projected spot has no hull edge to align with, so the starting view is returned
  // unturned and the call still succeeds. Empty input ends the same way, unlike the step fit,
  // which returns its first turn.
  ASSERT_TRUE(math::fitLightViewByHull(out, down, pts));
  expectNear(out, plainView(down), 2e-6f);
  ASSERT_TRUE(math::fitLightViewByHull(out, down, {}));
  expectNear(out, plainView(down), 2e-6f);
}

TEST(LightViewTest, FitLightViewMapsThePointsIntoTheClipBox) {
  std::mt19937 rng(73);
  Points pts = randomCloud(rng, 50);
  for (int kind : {math::kLightViewPlain, math::kLightViewSteps, math::kLightViewHullEdge}) {
    SCOPED_TRACE(kind);
    math::LightViewProjection out;
    // Set to a value other than 0 so that the check below proves the fit writes the field.
    out.cullFlip = 9;
    math::fitLightView(out, kLight, pts, kind);
    EXPECT_EQ(out.cullFlip, 0);
    // Each range starts inside out, so the first point sets both ends.
    float extent[2][2] = {{1e9f, -1e9f}, {1e9f, -1e9f}};
    for (const Vector4& p : pts) {
      Vector4 c;
      math::transformPoint(c, p, out.viewProjection);
      EXPECT_NEAR(c.w, 1.0f, 1e-6f);
      EXPECT_GE(c.z, -1e-5f);
      EXPECT_LE(c.z, 1.0f + 1e-5f);
      for (int a = 0; a < 2; ++a) {
        float v = a ? c.y : c.x;
        EXPECT_LE(std::fabs(v), 1.0f + 1e-5f);
        extent[a][0] = std::min(extent[a][0], v);
        extent[a][1] = std::max(extent[a][1], v);
      }
    }
    for (auto& e : extent) {
      // The points must not only fit but touch both sides in x and y; a box with spare room would
      // pass the checks above and fail here.
      EXPECT_NEAR(e[0], -1.0f, 1e-5f);
      EXPECT_NEAR(e[1], 1.0f, 1e-5f);
    }
  }
}

TEST(LightViewTest, PlainFitIsTheViewTimesTheOrthographicBox) {
  std::mt19937 rng(74);
  // The empty set exercises the unit box, the random one real bounds.
  for (const Points& pts : {Points{}, randomCloud(rng, 10)}) {
    math::LightViewProjection out, other;
    math::fitLightView(out, kLight, pts, math::kLightViewPlain);
    Matrix44 v = plainView(kLight), want;
    Matrix44 ortho = orthoOfBounds(v, pts);
    // With row vectors the view is the left factor, so it is applied first.
    Matrix44::multiply(want, v, ortho);
    expectNear(out.viewProjection, want, 1e-5f);
    math::fitLightView(other, kLight, pts, 7);  // an unknown kind fits plainly
    expectNear(other.viewProjection, out.viewProjection, 0.0f);
  }
}

}  // namespace
