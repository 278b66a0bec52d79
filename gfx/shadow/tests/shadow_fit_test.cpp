/*
 * Checks the arithmetic behind the shadow map without drawing anything: fitting a light's matrix
 * to a list of points, cutting and clipping slices of the camera's frustum, and the texel ratio.
 * At its centre referenceFit() works the fit out a second time from small row-vector helpers, and
 * the tests compare where points land under both matrices. Where the reference is not usable, they
 * check the rule that fitted points land in x and y from -1 to 1 and z from 0 to 1. Points are
 * kept with w = 0 and get w = 1 through point() just before a matrix is applied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "gfx/scene/camera.h"
#include "gfx/shadow/shadow_map.h"
#include "math/enclosing_cone/enclosing_cone.h"

namespace gfx {
namespace {

using math::Matrix44;
using math::Vector4;

// Row-vector helpers of the reference, written out from the formulas.
Vector4 times(const Vector4& p, const Matrix44& m) {
  Vector4 r;
  float* out = &r.x;
  for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + p.w * m.m[3][c];
  return r;
}

// With w = 0 a matrix's translation row would drop out. Directions go into times() without this
// step, on purpose.
Vector4 point(const Vector4& p) { return {p.x, p.y, p.z, 1.0f}; }

Vector4 divided(const Vector4& p) { return {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f}; }

// With row vectors, product(a, b) applies a first, then b.
Matrix44 product(const Matrix44& a, const Matrix44& b) {
  Matrix44 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(s);
    }
  return r;
}

Vector4 normalized(Vector4 v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l, 0.0f};
}

Vector4 crossed(const Vector4& a, const Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float dotted(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The right-handed look-at with its last column (0, 0, 0, 1).
Matrix44 lookAt(const Vector4& eye, const Vector4& target, const Vector4& up) {
  // z points from the target back to the eye, so the view looks down -z. The eye must differ from
  // the target and up must not be parallel to z, or normalized() divides by zero.
  Vector4 z = normalized({eye.x - target.x, eye.y - target.y, eye.z - target.z, 0});
  Vector4 x = normalized(crossed(up, z));
  Vector4 y = crossed(z, x);
  return Matrix44{{{x.x, y.x, z.x, 0},
                   {x.y, y.y, z.y, 0},
                   {x.z, y.z, z.z, 0},
                   {-dotted(x, eye), -dotted(y, eye), -dotted(z, eye), 1}}};
}

Matrix44 lightView(const Vector4& direction) {
  Vector4 n = normalized(direction);
  // The axis must not lie close to n, or their cross product shrinks to nothing. At |n.x| >= 0.7
  // the z component is at most 0.72, so the z axis is far enough away.
  Vector4 axis = std::fabs(n.x) < 0.7f ? Vector4{1, 0, 0, 0} : Vector4{0, 0, 1, 0};
  return lookAt({0, 0, 0, 0}, {-n.x, -n.y, -n.z, 0}, crossed(n, axis));
}

// Onto x -1..1, y +1..-1, z 0..1.
Matrix44 ortho(const Vector4& lo, const Vector4& hi) {
  // y runs the other way, so lo.y lands on +1. For x from 2 to 6 the scale is 0.5 and the offset
  // -2, giving -1 and 1. A box with no extent along an axis divides by zero.
  Matrix44 m{{{2 / (hi.x - lo.x), 0, 0, 0}, {0, 2 / (lo.y - hi.y), 0, 0}, {0, 0, 1 / (hi.z - lo.z), 0}, {0, 0, 0, 1}}};
  m.m[3][0] = (lo.x + hi.x) / (lo.x - hi.x);
  m.m[3][1] = (lo.y + hi.y) / (hi.y - lo.y);
  m.m[3][2] = lo.z / (lo.z - hi.z);
  return m;
}

void box(Vector4& lo, Vector4& hi, const ShadowPointList& points, const Matrix44& m, bool divide) {
  lo = {1e30f, 1e30f, 1e30f, 0};
  hi = {-1e30f, -1e30f, -1e30f, 0};
  for (const Vector4& p : points.view()) {
    Vector4 t = times(point(p), m);
    if (divide) t = divided(t);
    lo = {std::min(lo.x, t.x), std::min(lo.y, t.y), std::min(lo.z, t.z), 0};
    hi = {std::max(hi.x, t.x), std::max(hi.y, t.y), std::max(hi.z, t.z), 0};
  }
}

struct Reference {
  Matrix44 viewProjection;
  int cullFlip;
  bool perspective;
};

// The fit worked out step by step: the work camera, the light in its
// post-projective space, the orthographic or the perspective light view, the
// final orthographic fit.
Reference referenceFit(const Vector4& light, const ShadowPointList& points, const Camera& camera, float pullBack) {
  Camera work = camera;
  work.setProjectionMatrix(nullptr);
  const float* back = camera.cameraToWorld.m[2];
  work.setPosition({camera.position.x + back[0] * pullBack, camera.position.y + back[1] * pullBack,
                    camera.position.z + back[2] * pullBack, 0});
  // mx and my become the largest tangents off the view axis, dn and df the nearest and farthest
  // distance. v.z is negative in front of the camera, hence the signs.
  float mx = 0, my = 0, dn = 1e30f, df = -1e30f;
  for (const Vector4& p : points.view()) {
    Vector4 v = times(point(p), work.view);
    mx = std::max(mx, std::fabs(v.x / v.z));
    my = std::max(my, std::fabs(v.y / v.z));
    dn = std::min(dn, -v.z);
    df = std::max(df, -v.z);
  }
  // Fails for an empty list or for points at one single distance, and the copy then keeps the
  // camera's own lens.
  if (dn < df) {
    work.setNearPlane(dn);
    work.setFarPlane(df);
    // For mx = 0.75 and my = 0.5 the full vertical angle is 2 * atan(0.5) = 0.93 and the aspect
    // 1.5, so the outermost points touch the frustum's sides.
    work.setFov(2 * std::atan(my));
    work.setAspect(mx / my);
  }
  // With w = 0 the light goes through the projection as a point at infinity. Its image l / l.w is
  // a finite point that the rays leave or run into; l.w is positive when the light travels the way
  // the camera looks.
  Vector4 l = times(normalized(light), work.viewProjection);
  Reference r{};
  Matrix44 L;
  // A light at right angles to the view keeps its rays parallel after the projection, so it stays
  // a direction. Dividing by so small a w would throw the apex far off.
  if (std::fabs(l.w) < 0.001f) {
    L = product(work.viewProjection, lightView({l.x, l.y, l.z, 0}));
    r.perspective = false;
  } else {
    Vector4 apex{l.x / l.w, l.y / l.w, l.z / l.w, 0};
    ShadowPointList post;
    for (const Vector4& p : points.view()) {
      Vector4 q = divided(times(point(p), work.viewProjection));
      post.add({q.x, q.y, q.z, 0});
    }
    Vector4 axis;
    float angle;
    math::minimalEnclosingCone(apex, post.points, post.count, axis, angle);
    Matrix44 A = lookAt(apex, {apex.x + axis.x, apex.y + axis.y, apex.z + axis.z, 0}, {0, 0, 1, 0});
    float ax = 0, ay = 0;
    for (const Vector4& p : post.view()) {
      Vector4 v = times(point(p), A);
      ax = std::max(ax, std::fabs(v.x / v.z));
      ay = std::max(ay, std::fabs(v.y / v.z));
    }
    Vector4 lo, hi;
    box(lo, hi, post, A, false);
    // a goes to depth 1 and b to depth 0. With l.w <= 0 they are the farthest and nearest distance
    // from the apex. With l.w > 0 the rays run into the apex, so depth must fall with distance: if
    // the nearest point is 2 away, a = 2 and b = -2, and the distances 2 and 4 get depths 1 and
    // 0.75.
    float a = l.w > 0 ? -hi.z : -lo.z;
    float b = l.w > 0 ? hi.z : -hi.z;
    Matrix44 S{{{1 / std::tan(std::atan(ax)), 0, 0, 0},
                {0, 1 / std::tan(std::atan(ay)), 0, 0},
                {0, 0, a / (b - a), -1},
                {0, 0, a * b / (b - a), 0}}};
    L = product(product(work.viewProjection, A), S);
    r.perspective = true;
  }
  Vector4 lo, hi;
  // Both kinds of L contain the work camera's perspective, so the points are divided before their
  // box is taken.
  box(lo, hi, points, L, true);
  r.viewProjection = product(L, ortho(lo, hi));
  r.cullFlip = r.perspective && l.w <= 0 ? 0 : 1;
  return r;
}

// Each point's place under the matrix, divided by w, against the reference's.
void expectSamePlaces(const Matrix44& got, const Matrix44& want, const ShadowPointList& points, float tolerance) {
  for (const Vector4& p : points.view()) {
    // Places are compared, not matrix entries: two projective matrices that differ by a common
    // factor map points alike.
    Vector4 a = divided(times(point(p), got)), b = divided(times(point(p), want));
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
}

void expectInsideTheMap(const ShadowProjection& fit, const ShadowPointList& points) {
  for (const Vector4& p : points.view()) {
    Vector4 t = divided(times(point(p), fit.viewProjection));
    // The fit puts the outermost points right on the borders, so rounding needs a little slack.
    EXPECT_GE(t.x, -1 - 1e-4f);
    EXPECT_LE(t.x, 1 + 1e-4f);
    EXPECT_GE(t.y, -1 - 1e-4f);
    EXPECT_LE(t.y, 1 + 1e-4f);
    EXPECT_GE(t.z, -1e-4f);
    EXPECT_LE(t.z, 1 + 1e-4f);
  }
}

Camera viewCamera() {
  Camera c;
  c.setNearPlane(1.0f);
  c.setFarPlane(200.0f);
  c.setFov(1.0f);
  c.setAspect(1.5f);
  c.setPosition({3, 2, -5, 0});
  // Along +z, up +y.
  c.setDirection({0, 0, 1, 0}, {0, 1, 0, 0});
  return c;
}

TEST(ShadowFitTest, TheLightViewsTakeTheirCases) {
  struct Case {
    const char* what;
    Vector4 light;
    bool perspective;
    int cullFlip;
    // Straight along the view the cone's axis meets the look-at's up vector
    // (0, 0, 1): the map's turn about the axis is then left to rounding.
    bool sameTurn;
  };
  // The camera looks along +z, so the light's z decides the case: 0 makes l.w vanish in
  // referenceFit() and gives the parallel view, a positive z gives a perspective view with
  // cullFlip 1, a negative one a perspective view with cullFlip 0.
  const Case cases[] = {
      {"at right angles", {1, 0, 0, 0}, false, 1, true},
      {"along the view", {0, 0, 1, 0}, true, 1, false},
      {"against the view", {0, 0, -1, 0}, true, 0, false},
      {"slanted with the view", {0.3f, -0.8f, 0.5f, 0}, true, 1, true},
      {"slanted against", {0.2f, -0.7f, -0.6f, 0}, true, 0, true},
  };
  const Camera camera = viewCamera();
  ShadowPointList slice;
  ShadowMap::setFrustumSlice(slice, camera, 2.0f, 40.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowProjection fit;
    ShadowMap::computeLightViewProjection(fit, c.light, slice, camera, 5.0f);
    Reference want = referenceFit(c.light, slice, camera, 5.0f);
    EXPECT_EQ(want.perspective, c.perspective);
    EXPECT_EQ(fit.cullFlip, c.cullFlip);
    if (c.sameTurn) expectSamePlaces(fit.viewProjection, want.viewProjection, slice, 2e-3f);
    expectInsideTheMap(fit, slice);
  }
}

// With a square aspect and no sideways offset the cone's axis can match the look-at's up vector
// exactly, where lookAt() above would normalise a zero cross product. So no reference is taken:
// entries must be finite and points inside the map.
TEST(ShadowFitTest, ALightStraightAlongACentredViewStillFitsTheMap) {
  for (float pullBack : {0.0f, 3.0f}) {
    for (float nearDistance : {1.0f, 2.0f, 7.0f}) {
      Camera camera;
      camera.setNearPlane(1.0f);
      camera.setFarPlane(100.0f);
      camera.setFov(1.0f);
      camera.setAspect(1.0f);
      camera.setDirection({0, 0, 1, 0}, {0, 1, 0, 0});
      ShadowPointList slice;
      ShadowMap::setFrustumSlice(slice, camera, nearDistance, 40.0f);
      for (Vector4 light : {Vector4{0, 0, 1, 0}, Vector4{0, 0, -1, 0}}) {
        SCOPED_TRACE(::testing::Message() << pullBack << " " << nearDistance << " " << light.z);
        ShadowProjection fit;
        ShadowMap::computeLightViewProjection(fit, light, slice, camera, pullBack);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(fit.viewProjection.m[r][c])) << r << c;
        expectInsideTheMap(fit, slice);
      }
    }
  }
}

TEST(ShadowFitTest, AnEmptyListTakesThePlainLightViewOverTheUnitBox) {
  const Vector4 light{0.3f, -0.9f, 0.2f, 0};
  ShadowProjection fit;
  // Set to 1 so that the 0 expected below proves the call writes it.
  fit.cullFlip = 1;
  ShadowMap::computeLightViewProjection(fit, light, ShadowPointList{}, viewCamera(), 5.0f);
  EXPECT_EQ(fit.cullFlip, 0);
  const Matrix44 want = product(lightView(light), ortho({0, 0, 0, 0}, {1, 1, 1, 0}));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(fit.viewProjection.m[r][c], want.m[r][c], 1e-5f) << r << c;
}

TEST(ShadowFitTest, RandomCamerasAndLightsKeepEverySlicePointInTheMap) {
  std::mt19937 random(53);
  std::uniform_real_distribution<float> unit(-1, 1);
  // The ranges work out as near plane 0.5 to 4.5, field of view 0.5 to 1.3, aspect 1 to 2, a slice
  // 5 to 125 deep and a light that points downwards. The fixed seed lets a failing round be run
  // again.
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Camera camera;
    camera.setNearPlane(0.5f + (unit(random) + 1) * 2);
    camera.setFarPlane(300.0f);
    camera.setFov(0.5f + (unit(random) + 1) * 0.4f);
    camera.setAspect(1.0f + (unit(random) + 1) * 0.5f);
    camera.setPosition({unit(random) * 50, unit(random) * 10, unit(random) * 50, 0});
    Vector4 view = normalized({unit(random), unit(random) * 0.4f, unit(random), 0});
    camera.setDirection(view, {0, 1, 0, 0});
    Vector4 light = normalized({unit(random), -0.2f - std::fabs(unit(random)), unit(random), 0});
    float nearDistance = camera.nearPlane + (unit(random) + 1) * 5;
    ShadowPointList slice;
    ShadowMap::setFrustumSlice(slice, camera, nearDistance, nearDistance + 5 + (unit(random) + 1) * 60);
    ShadowProjection fit;
    ShadowMap::computeLightViewProjection(fit, light, slice, camera, (unit(random) + 1) * 10);
    expectInsideTheMap(fit, slice);
  }
}

TEST(ShadowSliceTest, ANegativeFarTakesTheCameraFarAndBeyondItClamps) {
  const Camera camera = viewCamera();
  ShadowPointList negative, atFar, beyond;
  // Without a fourth argument the distance is the far one, and the slice starts at the near plane.
  ShadowMap::setFrustumSlice(negative, camera, -1.0f);
  ShadowMap::setFrustumSlice(atFar, camera, camera.farPlane);
  ShadowMap::setFrustumSlice(beyond, camera, 1e6f);
  ASSERT_EQ(negative.count, 8u);
  for (std::uint32_t i = 0; i < 8; ++i) {
    for (const ShadowPointList* other : {&atFar, &beyond}) {
      EXPECT_NEAR(negative.points[i].x, other->points[i].x, 1e-2f);
      EXPECT_NEAR(negative.points[i].y, other->points[i].y, 1e-2f);
      EXPECT_NEAR(negative.points[i].z, other->points[i].z, 1e-2f);
    }
  }
  // The far corners lie at the far distance in front of the camera, the near ones at the near plane.
  for (std::uint32_t i = 0; i < 8; ++i) {
    Vector4 v = times(point(negative.points[i]), camera.view);
    // Corners go round a ring on either side: low near, low far, high far, high near. So 1, 2, 5
    // and 6 are the far ones; at 200 units they get the wider tolerance.
    bool far = i % 4 == 1 || i % 4 == 2;
    EXPECT_NEAR(-v.z, far ? camera.farPlane : camera.nearPlane, far ? 0.5f : 1e-3f) << i;
  }
}

TEST(ShadowSliceTest, TheCornersFollowTheirOrder) {
  const Camera camera = viewCamera();
  Vector4 corners[8];
  ShadowMap::frustumSliceCorners(corners, camera, 2.0f, 10.0f);
  for (int i = 0; i < 8; ++i) {
    Vector4 c = divided(times(point(corners[i]), camera.viewProjection));
    EXPECT_NEAR(c.x, i < 4 ? -1 : 1, 1e-4f) << i;
    EXPECT_NEAR(c.y, i % 4 < 2 ? -1 : 1, 1e-4f) << i;
    EXPECT_EQ(corners[i].w, 0.0f);
  }
}

TEST(ShadowLightViewTest, TheReferenceAxisFollowsTheDirection) {
  struct Case {
    Vector4 direction, axis;
  };
  // n.x is 0.8 in the first case, over the 0.7 limit, so the z axis is used; in the second it is
  // about 0.50 and the x axis is used.
  for (Case c : {Case{{0.8f, 0.6f, 0, 0}, {0, 0, 1, 0}}, Case{{0.5f, 0.5f, 0.7f, 0}, {1, 0, 0, 0}}}) {
    Matrix44 m;
    ShadowMap::buildLightView(m, c.direction);
    Vector4 n = normalized(c.direction);
    Matrix44 want = lookAt({0, 0, 0, 0}, {-n.x, -n.y, -n.z, 0}, crossed(n, c.axis));
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m[r][k], want.m[r][k], 1e-6f);
    // The light runs down the view's z axis.
    Vector4 z = times(n, m);
    EXPECT_NEAR(z.z, 1.0f, 1e-6f);
  }
}

TEST(ShadowLightViewTest, BoundsAndTheOrthographicFitMapTheBoxOntoTheMap) {
  ShadowPointList points;
  points.add({1, -2, 3, 0});
  points.add({-4, 5, 0.5f, 0});
  points.add({2, 2, 8, 0});
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  Vector4 lo, hi;
  ShadowMap::computeBounds(lo, hi, identity, points);
  EXPECT_EQ(lo.x, -4);
  EXPECT_EQ(hi.y, 5);
  EXPECT_EQ(lo.z, 0.5f);
  Matrix44 fit;
  ShadowMap::orthographicFit(fit, lo, hi);
  Vector4 a = times(point(lo), fit), b = times(point(hi), fit);
  EXPECT_NEAR(a.x, -1, 1e-6f);
  EXPECT_NEAR(a.y, 1, 1e-6f);
  EXPECT_NEAR(a.z, 0, 1e-6f);
  EXPECT_NEAR(b.x, 1, 1e-6f);
  EXPECT_NEAR(b.y, -1, 1e-6f);
  EXPECT_NEAR(b.z, 1, 1e-6f);
  ShadowMap::computeBounds(lo, hi, identity, ShadowPointList{});
  EXPECT_EQ(lo.x, 0);
  EXPECT_EQ(hi.w, 1);
  // Divided by w first.
  const Matrix44 halving{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}}};
  // w comes out as 2, so the lowest x of -4 becomes -2 and the highest z of 8 becomes 4.
  ShadowMap::computeBoundsProjective(lo, hi, halving, points);
  EXPECT_EQ(lo.x, -2);
  EXPECT_EQ(hi.z, 4);
}

TEST(ShadowLightViewTest, FitDepthRangeMapsDepthAlongTheDirectionOntoZeroToOne) {
  const Vector4 direction = normalized({0.2f, -1, 0.3f, 0});
  ShadowPointList points;
  for (Vector4 p : {Vector4{0, 0, 0, 0}, Vector4{3, -9, 1, 0}, Vector4{-2, 4, 5, 0}, Vector4{1, 1, 1, 0}})
    points.add(p);
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const float offset = 2.0f;
  Matrix44 m = ShadowMap::fitDepthRange(identity, direction, points, offset);
  float mn = 1e30f, mx = -1e30f;
  for (const Vector4& p : points.view()) mn = std::min(mn, dotted(p, direction)), mx = std::max(mx, dotted(p, direction));
  for (const Vector4& p : points.view()) {
    Vector4 t = times(point(p), m);
    // The distances run from -2.73 to 9.31, so with the offset the span is 14.04: the origin lands
    // on 4.73 / 14.04 = 0.34 and the nearest point on 2 / 14.04 = 0.14.
    EXPECT_NEAR(t.z, (dotted(p, direction) - (mn - offset)) / (mx - mn + offset), 1e-5f);
    EXPECT_EQ(t.x, p.x) << "the other columns stay";
  }
  // The most distant point lands on 1, one offset before the nearest on 0.
  Vector4 farthest = times(point(points.points[1]), m);
  EXPECT_NEAR(farthest.z, 1.0f, 1e-5f);
  Matrix44 empty = ShadowMap::fitDepthRange(identity, direction, ShadowPointList{}, 0.0f);
  EXPECT_NEAR(empty.m[3][2], 0.0f, 1e-6f);
  EXPECT_NEAR(empty.m[1][2], direction.y, 1e-6f);
}

TEST(ShadowPointListTest, AFullListIgnoresFurtherPoints) {
  ShadowPointList list;
  for (std::uint32_t i = 0; i < ShadowPointList::kCapacity + 10; ++i) list.add({float(i), 0, 0, 0});
  EXPECT_EQ(list.count, ShadowPointList::kCapacity);
  // The last slot still holds the point that filled it, so the ten extra ones neither overwrite it
  // nor wrap round.
  EXPECT_EQ(list.points[ShadowPointList::kCapacity - 1].x, float(ShadowPointList::kCapacity - 1));
}

TEST(ShadowClipTest, APlaneKeepsTheCornersOnItsInnerSideAndTheEdgeCrossings) {
  Vector4 cube[8];
  const int yz[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // Same order as frustumSliceCorners(): x changes after four corners, and y and z go round a
  // ring, so neighbours within a ring share an edge of the box.
  for (int i = 0; i < 8; ++i) cube[i] = {float(i / 4), float(yz[i % 4][0]), float(yz[i % 4][1]), 0};
  ShadowPointList out;
  // x >= 0.25: the four x1 corners and the four x edges crossed at 0.25.
  ShadowMap::clipSliceByPlane(out, cube, {1, 0, 0, -0.25f});
  ASSERT_EQ(out.count, 8u);
  int crossings = 0;
  for (const Vector4& p : out.view()) {
    EXPECT_GE(p.x, 0.25f - 1e-6f);
    crossings += std::fabs(p.x - 0.25f) < 1e-6f;
  }
  EXPECT_EQ(crossings, 4);
  // A box half inside the slice: its overlap stays within both.
  Vector4 shifted[8];
  // Moved by 0.5 in x and y but not in z, so the overlap spans 0.5 to 1 in x and y, and the z
  // faces coincide.
  for (int i = 0; i < 8; ++i) shifted[i] = {cube[i].x + 0.5f, cube[i].y + 0.5f, cube[i].z, 0};
  ShadowPointList overlap;
  ShadowMap::clipSliceByBox(overlap, cube, shifted);
  EXPECT_GT(overlap.count, 0u);
  EXPECT_LE(overlap.count, 96u);
  for (const Vector4& p : overlap.view()) {
    EXPECT_GE(p.x, 0.5f - 1e-3f);
    EXPECT_LE(p.x, 1.0f + 1e-3f);
    EXPECT_GE(p.y, 0.5f - 1e-3f);
  }
}

TEST(ShadowTexelRatioTest, TheSameMatrixForMapAndScreenGivesOne) {
  const Camera camera = viewCamera();
  const float* back = camera.cameraToWorld.m[2];
  const Vector4 towardsCamera{back[0], back[1], back[2], 0};
  // A light along the camera's back axis faces the square the same way.
  EXPECT_NEAR(ShadowMap::texelRatio(camera.viewProjection, towardsCamera, camera, 20.0f, 1.0f), 1.0f, 1e-4f);
  // Twice the map's scale: four times the area.
  Matrix44 doubled = camera.viewProjection;
  // Columns 0 and 1 make the output x and y, so doubling them doubles both width and height.
  for (int r = 0; r < 4; ++r) doubled.m[r][0] *= 2, doubled.m[r][1] *= 2;
  EXPECT_NEAR(ShadowMap::texelRatio(doubled, towardsCamera, camera, 20.0f, 1.0f), 4.0f, 1e-3f);
}

}  // namespace
}  // namespace gfx
