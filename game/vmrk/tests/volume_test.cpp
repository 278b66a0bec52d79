/*
 * Checks the volume functions on small shapes whose answers can be worked out by hand. The
 * builders at the top make one volume per shape, or a record with an unhandled type. The tests
 * pass these to the containment, centre, bounds, size, translation, closest-point, cone and clone
 * functions. Closest points are also compared with a brute-force cloud of surface points, which
 * stands in for a second implementation. Each test builds its own volumes, so the tests can run in
 * any order.
 */
#include "game/vmrk/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "math/r3d/containment.h"

namespace vmrk {
namespace {

r3dBVOL box(r3dV min, r3dV max) {
  r3dBVOL v{};
  v.type = kBox;
  v.box = {min, max};
  return v;
}

// A regular polygon of n vertices about (cx, cz), counter-clockwise seen from above.
r3dBVOL prism(int n, float radius, float floor, float ceiling, float cx = 0, float cz = 0) {
  r3dBVOL v{};
  v.type = kPrism;
  v.prism.base.count = n;
  for (int k = 0; k < n; ++k) {
    float a = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(n);
    // The polygon's y holds the world z. Vertex 0 is at angle 0, so prism(5, 5, 0, 2) starts at
    // (5, 0) and goes on to about (1.55, 4.76).
    v.prism.base.v[k] = {cx + radius * std::cos(a), cz + radius * std::sin(a)};
  }
  v.prism.floor = floor;
  v.prism.ceiling = ceiling;
  return v;
}

r3dBVOL cylinder(r3dV base, float radius, float height) {
  r3dBVOL v{};
  v.type = kCylinder;
  v.cylinder = {base, radius, height};
  return v;
}

r3dBVOL sphere(r3dV centre, float radius) {
  r3dBVOL v{};
  v.type = kSphere;
  v.sphere = {centre, radius};
  return v;
}

// The box data around the origin stays in place, so a test that gets false for the origin knows
// the type alone caused it.
r3dBVOL ofType(int type) {
  r3dBVOL v = box({-1, -1, -1}, {1, 1, 1});
  v.type = type;
  return v;
}

// The point beyond the middle of the pentagon's first edge by d along its outward normal.
r3dV pastPentagonEdge(float d) {
  r3dBVOL p = prism(5, 5, 0, 2);
  r2dV a = p.prism.base.v[0], b = p.prism.base.v[1];
  r2dV m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  // With the pentagon centred on the origin, the vector to an edge's midpoint is also that edge's
  // normal, so dividing by its length (about 4.05) gives the outward unit direction. The returned
  // y of 1 is midway between floor 0 and ceiling 2, which leaves the side as the only thing
  // crossed.
  float len = std::hypot(m.x, m.y);
  return {m.x + m.x / len * d, 1, m.y + m.y / len * d};
}

TEST(VolumePointTest, TableOfPoints) {
  const r3dBVOL unitBox = box({0, 0, 0}, {1, 1, 1});
  const r3dBVOL cyl = cylinder({0, 1, 0}, 2, 3);
  const r3dBVOL ball = sphere({0, 0, 0}, 1);
  const r3dBVOL pentagon = prism(5, 5, 0, 2);
  struct Case {
    const char* what;
    r3dV point;
    const r3dBVOL* volume;
    bool inside;
  } cases[] = {
      {"box inside", {0.5f, 0.5f, 0.5f}, &unitBox, true},
      {"box 0.0001 past a face", {1.0001f, 0.5f, 0.5f}, &unitBox, true},
      {"box 0.0002 past a face", {1.0002f, 0.5f, 0.5f}, &unitBox, false},
      {"box 0.0002 below", {0.5f, -0.0002f, 0.5f}, &unitBox, false},
      {"cylinder at its base", {0, 1, 0}, &cyl, false},
      {"cylinder at its top", {0, 4, 0}, &cyl, true},
      {"cylinder above its top", {0, 4.01f, 0}, &cyl, false},
      {"cylinder past its rim", {2.01f, 2, 0}, &cyl, false},
      {"sphere at radius + 0.0005", {1.0005f, 0, 0}, &ball, true},
      {"sphere at radius + 0.01", {0, 1.01f, 0}, &ball, false},
      {"pentagon inside", {0, 1, 0}, &pentagon, true},
      {"pentagon on an edge", pastPentagonEdge(0), &pentagon, true},
      {"pentagon 0.3 past an edge", pastPentagonEdge(0.3f), &pentagon, false},
      {"pentagon above its ceiling", {0, 2.01f, 0}, &pentagon, false},
  };
  // The cylinder rows pin down an asymmetry: with its base at y = 1 and height 3, the point at y =
  // 1 is outside while the one at y = 4 is inside.
  for (const Case& c : cases) EXPECT_EQ(isPointInVolume(&c.point, c.volume), c.inside) << c.what;

  // These types match no shape, so both tests must fall through to false.
  for (int type : {0, 5, 6}) {
    r3dBVOL v = ofType(type);
    r3dV origin{0, 0, 0};
    EXPECT_FALSE(isPointInVolume(&origin, &v)) << type;
    EXPECT_FALSE(isPointInVolumeXZ(&origin, &v)) << type;
  }
  r3dV origin{0.5f, 0.5f, 0.5f};
  EXPECT_FALSE(isPointInVolume(nullptr, &unitBox));
  EXPECT_FALSE(isPointInVolume(&origin, nullptr));
}

TEST(VolumePointTest, PrismUsesEveryBaseVertex) {
  // A house outline: the roof's tip is the fifth vertex.
  r3dBVOL house{};
  house.type = kPrism;
  house.prism.base.count = 5;
  const r2dV outline[5] = {{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}};
  std::memcpy(house.prism.base.v, outline, sizeof outline);
  house.prism.ceiling = 1;
  r3dV inRoof{2, 0.5f, 5.5f};
  EXPECT_TRUE(isPointInVolume(&inRoof, &house));
  EXPECT_TRUE(isPointInVolumeXZ(&inRoof, &house));
  r3dV centre;
  ASSERT_TRUE(getVolumeCenter(&house, &centre));
  EXPECT_FLOAT_EQ(centre.x, 2.0f);
  // The centre is the plain average of the vertices, not the centroid of the area: z is (0 + 0 + 4
  // + 6 + 4) / 5.
  EXPECT_FLOAT_EQ(centre.z, 14.0f / 5.0f);
  r3dBBOX b;
  getVolumeBounds(&house, &b);
  EXPECT_FLOAT_EQ(b.max.z, 6.0f);
  // A prism's size is the widest distance across its base, here from (0, 0) to (2, 6); the height
  // of 1 plays no part.
  EXPECT_FLOAT_EQ(getVolumeSize(&house), std::hypot(2.0f, 6.0f));
}

TEST(VolumePointTest, XZTestAndFirstPoint) {
  r3dBVOL cyl = cylinder({0, 0, 0}, 2, 3);
  r3dBVOL unitBox = box({0, 0, 0}, {1, 1, 1});
  r3dV high{0.5f, 50, 0.5f};
  // The XZ test has no cylinder case, so the answer is false even within the radius. The box
  // accepts the same point because height is ignored.
  EXPECT_FALSE(isPointInVolumeXZ(&high, &cyl));
  EXPECT_TRUE(isPointInVolumeXZ(&high, &unitBox));
  const r3dV points[3] = {{5, 5, 5}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}};
  // Points 1 and 2 are both inside, so this checks that the lowest index wins. The next call stops
  // after point 0, which is outside.
  EXPECT_EQ(findFirstPointInVolume(points, 3, &unitBox), 1);
  EXPECT_EQ(findFirstPointInVolume(points, 1, &unitBox), -1);
  EXPECT_EQ(findFirstPointInVolume(nullptr, 3, &unitBox), -1);
}

TEST(VolumeTranslateTest, RoundTripsForEveryType) {
  const r3dBVOL volumes[] = {box({0, 0, 0}, {1, 2, 3}), prism(5, 3, 0, 2), prism(20, 7, -1, 4, 3, 3),
                             cylinder({1, 2, 3}, 2, 5), sphere({4, 5, 6}, 2), ofType(6)};
  const r3dV d{1.5f, -2.0f, 3.25f}, back{-1.5f, 2.0f, -3.25f};
  for (const r3dBVOL& original : volumes) {
    r3dBVOL v = original;
    r3dV before{}, after{};
    r3dBBOX b0{}, b1{};
    getVolumeBounds(&v, &b0);
    translateVolume(&v, &d);
    getVolumeBounds(&v, &b1);
    // For an unhandled type the bounds are never written and stay zero, so only the word
    // comparison below applies to it.
    if (original.type >= kBox && original.type <= kSphere) {
      EXPECT_NEAR(b1.min.x - b0.min.x, d.x, 1e-5f) << original.type;
      EXPECT_NEAR(b1.max.y - b0.max.y, d.y, 1e-5f) << original.type;
      EXPECT_NEAR(b1.max.z - b0.max.z, d.z, 1e-5f) << original.type;
    }
    if (original.type == kPrism) {
      // Every vertex moved, not only the first four.
      for (int k = 0; k < v.prism.base.count; ++k) {
        EXPECT_NEAR(v.prism.base.v[k].x - original.prism.base.v[k].x, d.x, 1e-5f) << k;
        EXPECT_NEAR(v.prism.base.v[k].y - original.prism.base.v[k].y, d.z, 1e-5f) << k;
      }
      ASSERT_TRUE(getVolumeCenter(&original, &before));
      ASSERT_TRUE(getVolumeCenter(&v, &after));
      EXPECT_NEAR(after.x - before.x, d.x, 1e-4f);
    }
    translateVolume(&v, &back);
    // Comparing the whole record word by word also catches a change to a field that translation
    // should leave alone, such as a radius. The tolerance absorbs rounding from adding and then
    // subtracting the offset.
    for (std::size_t k = 0; k < sizeof v / sizeof(float); ++k) {
      float a, o;
      std::memcpy(&a, reinterpret_cast<const char*>(&v) + k * 4, 4);
      std::memcpy(&o, reinterpret_cast<const char*>(&original) + k * 4, 4);
      EXPECT_NEAR(a, o, 1e-5f) << "type " << original.type << " word " << k;
    }
  }
}

// Points on the surface, dense enough that the nearest one is within a few hundredths.
std::vector<r3dV> surfaceSamples(const r3dBVOL& v) {
  std::vector<r3dV> out;
  r3dBBOX b;
  getVolumeBounds(&v, &b);
  const int n = 80;
  auto lerp = [](float a, float c, int i) { return a + (c - a) * static_cast<float>(i) / n; };
  if (v.type == kSphere) {
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j < 2 * n; ++j) {
        // The polar angle t runs from 0 to pi inclusive to reach both poles; p stops one step
        // short of a full turn, which would repeat its first point.
        float t = std::numbers::pi_v<float> * static_cast<float>(i) / n, p = std::numbers::pi_v<float> * j / n;
        out.push_back({v.sphere.centre.x + v.sphere.radius * std::sin(t) * std::cos(p),
                       v.sphere.centre.y + v.sphere.radius * std::cos(t),
                       v.sphere.centre.z + v.sphere.radius * std::sin(t) * std::sin(p)});
      }
    return out;
  }
  // Caps: the footprint at floor and ceiling; walls: the outline at every height.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      r3dV p{lerp(b.min.x, b.max.x, i), 0, lerp(b.min.z, b.max.z, j)};
      r2dV xz{p.x, p.z};
      // The grid covers the bounding rectangle, so prisms and cylinders drop the points outside
      // their footprint. A box fills its rectangle and keeps them all.
      bool in = v.type == kBox ||
                (v.type == kPrism && r3dIsPointInConvexPolygon2D(&v.prism.base, &xz, 0.0f)) ||
                (v.type == kCylinder && std::hypot(p.x - v.cylinder.base.x, p.z - v.cylinder.base.z) <=
                                            v.cylinder.radius);
      if (!in) continue;
      out.push_back({p.x, b.min.y, p.z});
      out.push_back({p.x, b.max.y, p.z});
    }
  std::vector<r2dV> outline;
  if (v.type == kBox) {
    const r2dV c[4] = {{b.min.x, b.min.z}, {b.max.x, b.min.z}, {b.max.x, b.max.z}, {b.min.x, b.max.z}};
    // Each edge stops before its end point, since the next edge starts there; the modulo closes
    // the loop at the last corner.
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < n; ++i)
        outline.push_back({lerp(c[k].x, c[(k + 1) % 4].x, i), lerp(c[k].y, c[(k + 1) % 4].y, i)});
  } else if (v.type == kPrism) {
    const r2dPOLY& base = v.prism.base;
    for (int k = 0; k < base.count; ++k)
      for (int i = 0; i < n; ++i)
        outline.push_back(
            {lerp(base.v[k].x, base.v[(k + 1) % base.count].x, i), lerp(base.v[k].y, base.v[(k + 1) % base.count].y, i)});
  } else {
    for (int i = 0; i < 4 * n; ++i) {
      float a = std::numbers::pi_v<float> * static_cast<float>(i) / (2 * n);
      outline.push_back({v.cylinder.base.x + v.cylinder.radius * std::cos(a),
                         v.cylinder.base.z + v.cylinder.radius * std::sin(a)});
    }
  }
  for (const r2dV& q : outline)
    for (int i = 0; i <= n; ++i) out.push_back({q.x, lerp(b.min.y, b.max.y, i), q.y});
  return out;
}

float distanceBetween(const r3dV& a, const r3dV& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(VolumeClosestTest, AgreesWithSurfaceSampling) {
  const r3dBVOL volumes[] = {box({0, 0, 0}, {2, 1, 3}), prism(5, 3, 0, 2, 1, 1), prism(20, 4, -1, 1),
                             cylinder({0, 1, 0}, 2, 3), sphere({1, 1, 1}, 2)};
  // Every probe lies outside every volume above, which the expected return value of 1 relies on.
  // Keep that true when adding either.
  const r3dV probes[] = {{6, 0.5f, 0.5f}, {-3, 5, -4}, {0.5f, -4, 0.5f}, {2, 0.3f, 7}, {-5, 0.5f, 1}};
  for (const r3dBVOL& v : volumes) {
    std::vector<r3dV> samples = surfaceSamples(v);
    // The box starts inside out, so the first sample replaces all six values.
    r3dBBOX b, sampled{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    getVolumeBounds(&v, &b);
    for (const r3dV& s : samples) {
      sampled.min = {std::min(sampled.min.x, s.x), std::min(sampled.min.y, s.y), std::min(sampled.min.z, s.z)};
      sampled.max = {std::max(sampled.max.x, s.x), std::max(sampled.max.y, s.y), std::max(sampled.max.z, s.z)};
    }
    EXPECT_NEAR(b.min.x, sampled.min.x, 1e-4f) << v.type;
    EXPECT_NEAR(b.max.y, sampled.max.y, 1e-4f) << v.type;
    EXPECT_NEAR(b.max.z, sampled.max.z, 1e-4f) << v.type;

    for (const r3dV& p : probes) {
      float nearest = 1e9f;
      for (const r3dV& s : samples) nearest = std::min(nearest, distanceBetween(p, s));
      r3dV q;
      float d;
      int face;
      ASSERT_EQ(closestPointOnVolume(&p, &v, &q, &d, &face), 1) << v.type;
      EXPECT_NEAR(d, distanceBetween(p, q), 1e-4f);
      // Samples lie on the surface, so none can be nearer than the true closest point, and the
      // upper limit needs only rounding slack. The lower limit allows 0.1 because the nearest
      // sample may sit some way from that point.
      EXPECT_LE(d, nearest + 1e-4f) << v.type;
      EXPECT_GE(d, nearest - 0.1f) << v.type;
      if (v.type == kCylinder || v.type == kSphere) {
        EXPECT_EQ(face, -1);
      }
    }
    r3dV centre, q;
    float d = 1;
    // Cylinders report no centre, so they skip this part.
    if (getVolumeCenter(&v, &centre)) {
      EXPECT_EQ(closestPointOnVolume(&centre, &v, &q, &d, nullptr), 2) << v.type;
      EXPECT_EQ(d, 0.0f);
    }
  }
}

TEST(VolumeClosestTest, FaceIndicesAndHelpers) {
  const r3dBVOL b = box({0, 0, 0}, {1, 1, 1});
  // Box faces are numbered low z, high x, high z, low x, bottom, top. Each point is beyond one
  // face only, so no tie can arise.
  struct Case {
    r3dV point;
    int face;
  } boxFaces[] = {{{0.5f, 0.5f, -2}, 0}, {{3, 0.5f, 0.5f}, 1}, {{0.5f, 0.5f, 3}, 2},
                  {{-3, 0.5f, 0.5f}, 3}, {{0.5f, -2, 0.5f}, 4}, {{0.5f, 4, 0.5f}, 5}};
  for (const Case& c : boxFaces) {
    int face = -9;
    closestPointOnVolume(&c.point, &b, nullptr, nullptr, &face);
    EXPECT_EQ(face, c.face);
  }
  const r3dBVOL p = prism(5, 5, 0, 2);
  r3dV below{0, -3, 0}, above{0, 9, 0};
  int face;
  closestPointOnVolume(&below, &p, nullptr, nullptr, &face);
  EXPECT_EQ(face, 5);
  closestPointOnVolume(&above, &p, nullptr, nullptr, &face);
  EXPECT_EQ(face, 6);
  r3dV side = pastPentagonEdge(2);
  closestPointOnVolume(&side, &p, nullptr, nullptr, &face);
  // Side faces count backwards from the edges: edge 0 of five becomes (2 * 5 - 1 - 0) % 5 = 4.
  // Floor and ceiling follow as 5 and 6.
  EXPECT_EQ(face, 4);

  // From x = 3 the box is 7 away and the sphere 2, so the second entry must replace the first.
  const r3dBVOL both[2] = {box({10, 0, 0}, {11, 1, 1}), sphere({0, 0, 0}, 1)};
  r3dV origin{3, 0, 0}, q;
  float d;
  ASSERT_TRUE(closestPointOnVolumes(&origin, both, 2, &q, &d));
  EXPECT_NEAR(d, 2.0f, 1e-5f);
  EXPECT_FALSE(closestPointOnVolumes(&origin, both, 0, &q, &d));

  r3dV under{0.5f, -2, 0.5f}, contact;
  ASSERT_TRUE(closestSegmentContact(&under, 5, &b, &contact, &d));
  EXPECT_FLOAT_EQ(contact.y, 0.0f);
  EXPECT_FLOAT_EQ(d, 2.0f);
  // The floor is 2 above the start, beyond a segment of length 1.
  EXPECT_FALSE(closestSegmentContact(&under, 1, &b, &contact, &d));
  // Starting between floor and ceiling, the floor is behind the upward segment, so the contact is
  // the ceiling.
  r3dV inside{0, 1, 0};
  ASSERT_TRUE(closestSegmentContact(&inside, 5, &p, &contact, &d));
  EXPECT_FLOAT_EQ(contact.y, 2.0f);

  r3dV out{3, 7, 0.5f};
  EXPECT_EQ(closestPointXZ(&out, &b.box, &q), 1);
  EXPECT_FLOAT_EQ(q.x, 1.0f);
  EXPECT_FLOAT_EQ(q.y, 7.0f);
  r3dV in{0.5f, 7, 0.5f};
  EXPECT_EQ(closestPointXZ(&in, &b.box, &q), 2);
  EXPECT_EQ(closestPointXZ(nullptr, &b.box, &q), 0);
}

TEST(VolumeConeTest, RangeAndAngle) {
  // The limit is 45 degrees from the axis, with cosine about 0.7071. The point (5, 4.9, 0) gives 5
  // / 7.001 = 0.714 and passes; (5, 5.1, 0) gives 5 / 7.142 = 0.700 and fails. The apex has no
  // direction but counts as inside.
  const Cone cone{{0, 0, 0}, {1, 0, 0}, 10, std::numbers::pi_v<float> / 4};
  struct Case {
    r3dV point;
    bool inside;
  } cases[] = {{{5, 0, 0}, true}, {{5, 4.9f, 0}, true}, {{5, 5.1f, 0}, false}, {{11, 0, 0}, false},
               {{-5, 0, 0}, false}, {{0, 0, 0}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(isPointInCone(&c.point, &cone), c.inside) << c.point.x << " " << c.point.y;
    EXPECT_EQ(isPointInCone(&c.point, &cone, std::cos(cone.limitAngle)), c.inside);
  }
  EXPECT_FALSE(isPointInCone(nullptr, &cone));
}

TEST(VolumeCloneTest, CopiesShapeAndName) {
  r3dBVOL ball = sphere({1, 2, 3}, 4);
  std::string name = "vol_resp";
  NamedVolume* named = cloneNamedVolume(&ball, name.c_str());
  ASSERT_NE(named, nullptr);
  // Both sources change after the clone is made, so a clone that still referred to them would fail
  // the checks below.
  name[0] = 'x';
  ball.sphere.radius = 0;
  EXPECT_EQ(named->name, "vol_resp");
  EXPECT_EQ(named->volume.sphere.radius, 4.0f);
  releaseNamedVolume(named);
  EXPECT_EQ(cloneNamedVolume(nullptr, "a"), nullptr);
  EXPECT_EQ(cloneNamedVolume(&ball, nullptr), nullptr);
}

}  // namespace
}  // namespace vmrk
