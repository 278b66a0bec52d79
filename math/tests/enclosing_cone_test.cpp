/*
 * Checks the narrowest cone with a given apex that holds a set of points. Small cases with known
 * answers pin the solver, the cone built from a support of up to three points, the containment
 * test, and the shuffle with its generator. A randomized test then compares the solver's angle
 * with a brute-force search in double and tries each input point against the returned cone. The
 * solver returns the half angle itself while a cone stores its cosine, so the tests convert
 * between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "math/enclosing_cone/enclosing_cone.h"
#include "math/tests/glm_bridge.h"

namespace {

using math::Cone;
using math::ConeSupport;
using math::Vector4;
using namespace testing_math;

const Vector4 kOrigin = {0, 0, 0, 0};

TEST(EnclosingConeTest, NoPointsAndOnePoint) {
  Vector4 axis;
  // A value the call has to overwrite, so the check for 0 proves that the angle is set even when
  // there are no points.
  float angle = 7.0f;
  EXPECT_TRUE(math::minimalEnclosingCone(kOrigin, nullptr, 0, axis, angle));
  expectNear(axis, {1, 0, 0, 0}, 0.0f);
  EXPECT_EQ(angle, 0.0f);
  Vector4 p = {0, 3, 4, 0};
  // Point minus apex is (0, 2, 4), of length 4.472, hence the axis (0, 0.447, 0.894). Forgetting
  // the apex would give (0, 0.6, 0.8).
  EXPECT_TRUE(math::minimalEnclosingCone({0, 1, 0, 0}, &p, 1, axis, angle));
  expectNear(axis, {0, 0.4472136f, 0.8944272f, 0}, 2e-6f);  // the direction from the apex
  EXPECT_EQ(angle, 0.0f);
}

TEST(EnclosingConeTest, TwoPerpendicularDirections) {
  Vector4 pts[2] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  Vector4 axis;
  float angle;
  math::minimalEnclosingCone(kOrigin, pts, 2, axis, angle);
  expectNear(axis, {0.70710678f, 0.70710678f, 0, 0}, 2e-6f);
  EXPECT_NEAR(angle, 0.78539816f, 1e-5f);
}

TEST(EnclosingConeTest, PointsBeyondTheStoreAreIgnored) {
  // The one point past the capacity lies at 90 degrees to the first, so reading it would push the
  // half angle to at least 45 degrees. Without it the widest pair is the x axis and pts[5],
  // atan(0.1) apart, half of which is about 0.0498.
  std::vector<Vector4> pts(math::kMaxConePoints + 1, Vector4{1, 0, 0, 0});
  pts[5] = {1, 0.1f, 0, 0};
  pts.back() = {0, 1, 0, 0};
  Vector4 axis;
  float angle;
  math::minimalEnclosingCone(kOrigin, pts.data(), static_cast<std::uint32_t>(pts.size()), axis, angle);
  EXPECT_NEAR(angle, 0.5f * std::atan(0.1f), 1e-4f);
}

TEST(ConeFromSupportTest, Cases) {
  Cone c;
  math::coneFromSupport(c, kOrigin, ConeSupport{});
  expectNear(c.axis, {1, 0, 0, 0}, 0.0f);
  EXPECT_EQ(c.cosHalfAngle, 1.0f);

  ConeSupport opposite;
  // The unit directions cancel, so their sum gives no axis to normalize; the expected cone has a
  // zero axis and cosine 0.
  opposite.push({0, 0, 2, 0});
  opposite.push({0, 0, -1, 0});
  math::coneFromSupport(c, kOrigin, opposite);
  expectNear(c.axis, {0, 0, 0, 0}, 0.0f);
  EXPECT_EQ(c.cosHalfAngle, 0.0f);

  // Three directions in one plane through the apex: the empty-support cone.
  ConeSupport flat;
  flat.push({1, 0, 0, 0});
  flat.push({0, 1, 0, 0});
  flat.push({-1, 0, 0, 0});
  math::coneFromSupport(c, kOrigin, flat);
  expectNear(c.axis, {1, 0, 0, 0}, 0.0f);
  EXPECT_EQ(c.cosHalfAngle, 1.0f);

  // Three directions at equal angles from the axis, whatever their order.
  Vector4 apex = {1, 2, 3, 0};
  ConeSupport three;
  // The offsets from the apex are (1, 0, 1), (0, 1, 1) and (-1, -1, 1). Their lengths differ, so
  // the angles agree only if directions are normalized.
  three.push({1 + 1, 2, 3 + 1, 0});
  three.push({1, 2 + 1, 3 + 1, 0});
  three.push({1 - 1, 2 - 1, 3 + 1, 0});
  three.push({9, 9, 9, 0});  // full: ignored
  EXPECT_EQ(three.count, 3u);
  math::coneFromSupport(c, apex, three);
  expectNear(c.apex, apex, 0.0f);
  // The axis could point either way along its line; a positive cosine means it was taken on the
  // side of the points.
  EXPECT_GT(c.cosHalfAngle, 0.0f);
  for (const Vector4& p : three.points) {
    glm::vec3 d = glm::normalize(glm::vec3(p.x - apex.x, p.y - apex.y, p.z - apex.z));
    EXPECT_NEAR(d.x * c.axis.x + d.y * c.axis.y + d.z * c.axis.z, c.cosHalfAngle, 1e-5f);
  }
}

TEST(ConeShuffleTest, GeneratorFollowsThePublishedSequence) {
  math::ShuffleState s;
  const std::uint32_t want[] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u};
  for (std::uint32_t w : want) EXPECT_EQ(s.next(), w);
}

TEST(ConeShuffleTest, ShufflesByTheGenerator) {
  Vector4 pts[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  math::ShuffleState s;
  math::shufflePoints(pts, pts, s);  // empty: the generator is not stepped
  math::shufflePoints(pts, pts + 4, s);
  // Draws 3701687786, 458299110, 2500872618 masked to 31 bits, modulo 2, 3, 4.
  int order[4] = {0, 1, 2, 3};
  const std::uint32_t draws[3] = {3701687786u, 458299110u, 2500872618u};
  // The masked draws leave remainders 0, 0 and 2, so the order becomes 1 0 2 3, then 2 0 1 3, then
  // 2 0 3 1. A step spent on the empty range would shift these draws.
  for (int i = 1; i < 4; ++i) std::swap(order[i], order[(draws[i - 1] & 0x7FFFFFFFu) % (i + 1)]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pts[i].x, float(order[i]));
}

// The narrowest cap through two or three of the directions that holds all,
// in double: the minimal cone has two or three points on its boundary.
double bruteForceHalfAngle(const std::vector<glm::dvec3>& d) {
  // Larger than pi, the most acos can return, so the first candidate replaces it.
  double best = 10.0;
  auto consider = [&](glm::dvec3 axis) {
    axis = glm::normalize(axis);
    // The smallest dot product belongs to the direction farthest from the axis, so each candidate
    // is opened until it holds the whole set.
    double c = 1.0;
    for (const glm::dvec3& v : d) c = std::min(c, glm::dot(axis, v));
    best = std::min(best, std::acos(std::max(-1.0, c)));
  };
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (std::size_t j = i + 1; j < d.size(); ++j) {
      consider(d[i] + d[j]);
      for (std::size_t k = j + 1; k < d.size(); ++k) {
        // The normal of the plane through three unit tips has the same dot product with each of
        // them, which makes it the axis of the cone through them. Tips almost in one line have no
        // usable normal and are skipped.
        glm::dvec3 n = glm::cross(d[j] - d[i], d[k] - d[i]);
        if (glm::length(n) < 1e-12) continue;
        consider(glm::dot(n, d[i]) < 0 ? -n : n);
      }
    }
  }
  return best;
}

TEST(EnclosingConeTest, HoldsEveryPointAndIsNoWiderThanTheBruteForceBound) {
  std::mt19937 rng(61);
  for (int round = 0; round < 40; ++round) {
    Vector4 apex = randomVector(rng, -10, 10);
    glm::dvec3 centre = glm::normalize(glm::dvec3(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1)));
    int n = 3 + round % 20;
    std::vector<Vector4> pts;
    std::vector<glm::dvec3> dirs;
    for (int i = 0; i < n; ++i) {
      glm::dvec3 jitter(uniform(rng, -0.6f, 0.6f), uniform(rng, -0.6f, 0.6f), uniform(rng, -0.6f, 0.6f));
      glm::dvec3 d = glm::normalize(centre + jitter);
      double dist = uniform(rng, 0.5f, 30.0f);
      pts.push_back({float(apex.x + d.x * dist), float(apex.y + d.y * dist), float(apex.z + d.z * dist), 1.0f});
      // Rebuilt from the rounded floats, so the brute force measures the same directions that the
      // solver receives.
      glm::dvec3 back(pts.back().x - apex.x, pts.back().y - apex.y, pts.back().z - apex.z);
      dirs.push_back(glm::normalize(back));
    }
    Vector4 axis;
    float angle;
    ASSERT_TRUE(math::minimalEnclosingCone(apex, pts.data(), n, axis, angle));
    SCOPED_TRACE(round);
    EXPECT_NEAR(std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z), 1.0f, 1e-5f);
    Cone cone = {apex, axis, std::cos(angle)};
    for (const Vector4& p : pts) EXPECT_TRUE(math::pointInCone(p, cone, 0.002f));
    EXPECT_LE(angle, bruteForceHalfAngle(dirs) + 2e-3);
  }
}

TEST(PointInConeTest, Tolerance) {
  Cone c = {{0, 0, 0, 0}, {0, 0, 1, 0}, 0.70710678f};
  // The cone's edge is at y = z. For y = 1.1 the cosine is 0.673, short of 0.7071 by 0.034, so the
  // point fails without tolerance and passes with 0.1.
  EXPECT_TRUE(math::pointInCone({0, 0.9f, 1, 0}, c, 0.0f));
  EXPECT_FALSE(math::pointInCone({0, 1.1f, 1, 0}, c, 0.0f));
  EXPECT_TRUE(math::pointInCone({0, 1.1f, 1, 0}, c, 0.1f));
  EXPECT_TRUE(math::pointInCone({0, 0, 0, 0}, c, 0.0f));  // the apex itself
}

}  // namespace
