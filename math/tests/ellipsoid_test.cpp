/*
 * Tests containment, support points, polygon contact and ray hits for ellipsoids and spheres,
 * together with sphere growth and view volume classification. Most cases use an ellipsoid with
 * radii 2, 1, 1 or a unit sphere at the origin, so the expected results can be read off the axes.
 * Random ellipsoid rays are also checked against a quadratic solved in double precision. Return
 * codes carry much of the meaning, and outputs are checked mainly after calls that report a hit.
 */
#include "math/r3d/ellipsoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/r3d/contact.h"
#include "math/r3d/view_volume.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly3;

const r3dV kOrigin = {0, 0, 0};
const r3dV kLong = {2, 1, 1};
const r3dV kUnitRadii = {1, 1, 1};

TEST(EllipsoidTest, NormsAndSupport) {
  // Each offset is divided by its radius before squaring, so p gives 0.25 + 0.25 + 0.25 = 0.75.
  // The surface, at norm 1, counts as inside.
  const r3dV edge = {2, 0, 0}, beyond = {2.001f, 0, 0}, p = {1, 0.5f, 0.5f};
  EXPECT_EQ(r3dIsPointInEllipsoid(&edge, &kOrigin, &kLong), 1);
  EXPECT_EQ(r3dIsPointInEllipsoid(&beyond, &kOrigin, &kLong), 0);
  EXPECT_FLOAT_EQ(r3dEllipsoidNormSq(&p, &kOrigin, &kLong), 0.75f);
  EXPECT_FLOAT_EQ(r3dEllipsoidNorm(&edge, &kOrigin, &kLong), 1);

  struct Case {
    r3dV n, expected;
  } cases[] = {{{1, 0, 0}, {-2, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{0, 0, 0}, {0, 0, 0}}};
  for (const Case& c : cases) {
    r3dV out;
    r3dEllipsoidSupport(&kLong, &c.n, &out);
    expectNear(out, c.expected);
  }
  const r3dV diag = {0.6f, 0.8f, 0};
  r3dV s;
  r3dEllipsoidSupport(&kLong, &diag, &s);
  EXPECT_NEAR(r3dEllipsoidNormSq(&s, &kOrigin, &kLong), 1, 1e-5f);

  r3dV n;
  r3dEllipsoidInwardNormal(&kLong, &edge, &n);
  expectNear(n, {-1, 0, 0});
  // The centre has no outward direction, so the normal there is zero.
  r3dEllipsoidInwardNormal(&kLong, &kOrigin, &n);
  expectNear(n, kOrigin);
}

TEST(EllipsoidTest, PlaneAndPolygonContact) {
  const r3dV up = {0, 1, 0};
  // The planes y = 0.5 and y = 1.5 lie on either side of the unit sphere's top at y = 1.
  const r3dPOLY half = poly3({{-5, 0.5f, -5}, {-5, 0.5f, 5}, {5, 0.5f, 5}, {5, 0.5f, -5}});
  const r3dPOLY high = poly3({{-5, 1.5f, -5}, {-5, 1.5f, 5}, {5, 1.5f, 5}, {5, 1.5f, -5}});
  r3dV p;
  ASSERT_EQ(r3dEllipsoidPlaneCross(&half, &up, &kOrigin, &kUnitRadii, &p), 1);
  expectNear(p, {0, 0.5f, 0});
  EXPECT_EQ(r3dEllipsoidPlaneCross(&high, &up, &kOrigin, &kUnitRadii, &p), 0);

  int index = -1;
  EXPECT_EQ(r3dEllipsoidPolygonContact(&half, &up, &kOrigin, &kUnitRadii, &p, &index), kR3dContactFace);
  expectNear(p, {0, 0.5f, 0});
  EXPECT_EQ(r3dEllipsoidPolygonContact(&high, &up, &kOrigin, &kUnitRadii, &p, &index), kR3dContactNone);
  // A small square in the plane y = 0 beside the ellipsoid's middle: the edge
  // x = 1.8 lies inside the long axis, x = 2.5 beyond it.
  const r3dPOLY nearSquare = poly3({{1.8f, 0, -0.1f}, {1.8f, 0, 0.1f}, {3, 0, 0.1f}, {3, 0, -0.1f}});
  const r3dPOLY farSquare = poly3({{2.5f, 0, -0.1f}, {2.5f, 0, 0.1f}, {3, 0, 0.1f}, {3, 0, -0.1f}});
  // The plane passes through the centre, but the centre falls outside the square, so the contact
  // has to come from an edge. The nearest point, x = 1.8, has norm 1.8 / 2 = 0.9 and touches; for
  // the far square 2.5 / 2 = 1.25 does not. Index 0 is the edge from vertex 0 to vertex 1.
  EXPECT_EQ(r3dEllipsoidPolygonContact(&nearSquare, &up, &kOrigin, &kLong, &p, &index), kR3dContactEdge);
  EXPECT_EQ(index, 0);
  expectNear(p, {1.8f, 0, 0});
  EXPECT_EQ(r3dEllipsoidPolygonContact(&farSquare, &up, &kOrigin, &kLong, &p, &index), kR3dContactNone);
}

TEST(SphereRayTest, BothForms) {
  const r3dV from = {0, 0, -5}, dir = {0, 0, 1}, behind = {0, 0, 5};
  r3dV p;
  float d;
  ASSERT_EQ(r3dRaySphereHit(&from, &dir, &kOrigin, 1, &p, &d), 1);
  expectNear(p, {0, 0, -1});
  EXPECT_FLOAT_EQ(d, 4);
  EXPECT_EQ(r3dRaySphereHit(&behind, &dir, &kOrigin, 1, &p, &d), 0);
  // From inside, this form reports the exit point on the far side.
  ASSERT_EQ(r3dRaySphereHit(&kOrigin, &dir, &kOrigin, 1, &p, &d), 1);
  expectNear(p, {0, 0, 1});
  const r3dV beside = {0, 2, -5};
  EXPECT_EQ(r3dRaySphereHit(&beside, &dir, &kOrigin, 1, &p, &d), 0);
  const r3dV surface = {0, 0, -1};
  ASSERT_EQ(r3dRaySphereHit(&surface, &dir, &kOrigin, 1, &p, &d), 1);
  EXPECT_EQ(d, 0);

  const r3dV inside = {0.2f, 0, 0}, still = {0, 0, 0}, slow = {0, 0, 0.5f};
  // From inside, the Ex form returns 2 with the origin itself and distance 0, so callers must tell
  // 1 and 2 apart.
  EXPECT_EQ(r3dRaySphereHitEx(&inside, &dir, &kOrigin, 1, &p, &d), 2);
  expectNear(p, inside);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(r3dRaySphereHitEx(&from, &still, &kOrigin, 1, &p, &d), 0);
  // The direction has length 0.5, yet the distance is still 4 and not 8: it is measured in space,
  // not in multiples of the direction. A zero direction, as in the call above, never hits.
  ASSERT_EQ(r3dRaySphereHitEx(&from, &slow, &kOrigin, 1, &p, &d), 1);
  expectNear(p, {0, 0, -1});
  EXPECT_FLOAT_EQ(d, 4);
  EXPECT_EQ(r3dRaySphereHitEx(&behind, &slow, &kOrigin, 1, &p, &d), 0);
  EXPECT_EQ(r3dRaySphereHitEx(&beside, &slow, &kOrigin, 1, &p, &d), 0);
  const r3dV inward = {0, 0, 1}, outward = {0, 0, -1};
  // For an origin on the surface the two forms differ: r3dRaySphereHit returned distance 0 for
  // this same ray.
  ASSERT_EQ(r3dRaySphereHitEx(&surface, &inward, &kOrigin, 1, &p, &d), 1);  // the far side
  expectNear(p, {0, 0, 1});
  ASSERT_EQ(r3dRaySphereHitEx(&surface, &outward, &kOrigin, 1, &p, &d), 1);  // the origin itself
  EXPECT_NEAR(d, 0, 1e-6f);
}

TEST(EllipsoidRayTest, MatchesTheQuadratic) {
  const r3dV from = {-5, 0, 0}, dir = {1, 0, 0};
  r3dV p;
  float d;
  ASSERT_EQ(r3dRayEllipsoidHit(&from, &dir, &kOrigin, &kLong, &p, &d), 1);
  expectNear(p, {-2, 0, 0});
  EXPECT_FLOAT_EQ(d, 3);
  const r3dV back = {-1, 0, 0};
  EXPECT_EQ(r3dRayEllipsoidHit(&from, &back, &kOrigin, &kLong, &p, &d), 0);
  ASSERT_EQ(r3dRayEllipsoidHit(&from, &dir, &kOrigin, &kUnitRadii, &p, &d), 1);  // the sphere path
  EXPECT_FLOAT_EQ(d, 4);

  // Random rays from outside against the closed-form entry in double precision.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  const r3dV c = {1, -2, 0.5f}, r = {3, 1.5f, 0.75f};
  int hits = 0;
  for (int i = 0; i < 1000; ++i) {
    r3dV o = {c.x + 6 * u(rng), c.y + 6 * u(rng), c.z + 6 * u(rng)};
    // Origins inside or very near the surface are skipped, so a hit is always an entry from
    // outside.
    if (r3dEllipsoidNormSq(&o, &c, &r) < 1.05f) continue;
    // Targets fill the box around the ellipsoid, whose corners lie outside it, so both hits and
    // misses can occur.
    r3dV target = {c.x + r.x * u(rng), c.y + r.y * u(rng), c.z + r.z * u(rng)};
    r3dV dv = {target.x - o.x, target.y - o.y, target.z - o.z};
    float len = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    dv = {dv.x / len, dv.y / len, dv.z / len};
    // Dividing by the radii turns the ellipsoid into a unit sphere, and the hit solves A t^2 + B t
    // + C = 0. Because dv has unit length, t is directly comparable with the distance d.
    double A = 0, B = 0, C = -1;
    for (int k = 0; k < 3; ++k) {
      double oo = ((&o.x)[k] - (&c.x)[k]) / (&r.x)[k], dd = (&dv.x)[k] / (&r.x)[k];
      A += dd * dd;
      B += 2 * oo * dd;
      C += oo * oo;
    }
    double disc = B * B - 4 * A * C;
    // Near a zero discriminant the ray barely touches, and float and double may disagree about
    // whether it hits.
    if (std::fabs(disc) < 1e-3 * B * B) continue;  // grazing
    // The smaller root is the entry; -1 marks a miss.
    double t = disc > 0 ? (-B - std::sqrt(disc)) / (2 * A) : -1;
    bool hit = t > 0;
    int got = r3dRayEllipsoidHit(&o, &dv, &c, &r, &p, &d);
    ASSERT_EQ(got, hit ? 1 : 0) << i;
    if (hit) {
      ASSERT_NEAR(d, t, 1e-3 * (1 + t)) << i;
      ASSERT_NEAR(r3dEllipsoidNormSq(&p, &c, &r), 1, 1e-3f) << i;
      ++hits;
    }
  }
  // Guards against the loop passing with hardly any hits compared.
  EXPECT_GT(hits, 100);
}

TEST(SphereGrowTest, MovesAndGrows) {
  r3dSPHERE s = {{1, 2, 3}, 1};
  // The heading has length 2 but only its direction counts, so the forward move is 1 and not 2.
  const r2dV heading = {0, 2}, zero = {0, 0};
  const r3dV far = {1, 0.5f, 0.25f}, near = {0, 0, 0};
  ASSERT_EQ(r3dSphereGrow(&s, &heading, &far, &near), 1);
  // Along the heading (+z) by 1, across it (-x) by 0.5, up by 0.25.
  expectNear(s.centre, {0.5f, 2.25f, 4});
  // The radius grows by the sum of the three extents: 1 + 1 + 0.5 + 0.25.
  EXPECT_FLOAT_EQ(s.radius, 2.75f);
  r3dSPHERE t = {{1, 2, 3}, 1};
  const r3dV shrink = {-1, -1, -1};
  // The radius becomes 1 - 3 = -2 and the call returns 0, but the sphere is modified all the same.
  // All three extents count towards the radius even without a heading.
  EXPECT_EQ(r3dSphereGrow(&t, &zero, &shrink, &near), 0);
  expectNear(t.centre, {1, 1, 3});  // no heading: only the up component moves it
  EXPECT_FLOAT_EQ(t.radius, -2);
}

r3dVIEWVOLUME exampleVolume() {
  r3dVIEWVOLUME v = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 0.5f, 0.866f, 0.5f, 0.866f, 1, 100};
  return v;
}

TEST(ViewVolumeTest, PointsSpheresAndSides) {
  const r3dVIEWVOLUME v = exampleVolume();
  EXPECT_EQ(r3dViewVolumeNear(&v), 1);
  EXPECT_EQ(r3dViewVolumeFar(&v), 100);
  const r3dV axis10 = {0, 0, 10}, close = {0, 0, 0.5f}, far = {0, 0, 150}, wide = {20, 0, 10}, tall = {0, 20, 10};
  // The result is -1 for a sphere wholly inside, 0 for one crossing the boundary and 1 for one
  // outside. At z = 10 the near plane is 9 away, so radius 1 fits while 9.5 crosses it.
  EXPECT_EQ(r3dPointInViewVolume(&axis10, &v, 1), -1);
  EXPECT_EQ(r3dPointInViewVolume(&axis10, &v, 9.5f), 0);
  EXPECT_EQ(r3dPointInViewVolume(&close, &v, 0.25f), 1);
  EXPECT_EQ(r3dPointInViewVolume(&far, &v, 1), 1);
  EXPECT_EQ(r3dPointInViewVolume(&wide, &v, 1), 1);
  EXPECT_EQ(r3dPointInViewVolume(&tall, &v, 1), 1);
  EXPECT_EQ(r3dViewVolumeTest(&v, nullptr, &axis10, 1), -1);
  const r3dSPHERE sphere = {{0, 0, 10}, 9.5f};
  EXPECT_EQ(r3dViewVolumeTestSphere(&v, &v, &sphere), 0);
  const r3dV apex = {0, 0, 0};
  EXPECT_EQ(r3dPointInViewVolume(&apex, &v, 0), 1);  // in front of the near plane

  // A moved camera: the view matrix takes world points into its frame.
  r3dVIEWVOLUME moved = v;
  // Translation sits in the last row of the matrix, so a world z of 110 becomes 10 in the camera's
  // frame.
  moved.view.m[3][2] = -100;  // the camera stands at z = 100
  const r3dV ahead = {0, 0, 110};
  r3dV t;
  r3dViewVolumeTransform(&moved, &ahead, &t);
  expectNear(t, {0, 0, 10});
  EXPECT_EQ(r3dPointInViewVolume(&ahead, &moved, 1), -1);

  EXPECT_EQ(r3dConeSideTest(0, 0, 100, 0.5f, 0.866f), 0);
  EXPECT_EQ(r3dConeSideTest(0, 0, -100, 0.5f, 0.866f), 0);
  EXPECT_EQ(r3dConeSideTest(0, 10, 1, 0.5f, 0.866f), -1);
  EXPECT_EQ(r3dConeSideTest(20, 10, 1, 0.5f, 0.866f), 1);
  // The point is just inside the side: 5.7 * 0.866 - 10 * 0.5 is about -0.06, so a radius of 1
  // crosses it.
  EXPECT_EQ(r3dConeSideTest(5.7f, 10, 1, 0.5f, 0.866f), 0);
}

}  // namespace
