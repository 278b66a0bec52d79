/*
 * Checks the axis-aligned box routines: containment, building, overlap, faces, rays, segment
 * clipping and polygon relations. Most tests compare hand-worked cases with exact return codes and
 * outputs, and several preset an output to a marker value to see whether a call writes it. One
 * test instead fires random rays and compares the distances with a slab computation of its own.
 * The tests share only two constant boxes, so they can run in any order.
 */
#include "math/r3d/box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "math/r3d/polygon.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly3;

const r3dBBOX kUnit = {{0, 0, 0}, {1, 1, 1}};
// Off the origin and longer in x than in y or z, so a routine that confuses x with another axis
// gives a different result.
const r3dBBOX kBox = {{-1, 0, 2}, {3, 2, 4}};

TEST(BoxTest, PointContainmentHasItsSlack) {
  // The first two points straddle the slack of 1e-4 beyond the face at x = 1. The third lies 0.5
  // beyond it, so a margin of 0.5 just reaches it and 0.4 does not.
  const r3dV near = {1.00009f, 0.5f, 0.5f}, out = {1.00011f, 0.5f, 0.5f}, far = {1.5f, 0.5f, 0.5f};
  EXPECT_EQ(r3dIsPointInBox(&near, &kUnit), 1);
  EXPECT_EQ(r3dIsPointInBox(&out, &kUnit), 0);
  EXPECT_EQ(r3dIsPointInBoxMargin(&far, &kUnit, 0.5f), 1);
  EXPECT_EQ(r3dIsPointInBoxMargin(&far, &kUnit, 0.4f), 0);
  EXPECT_EQ(r3dBoxIsValid(&kUnit), 1);
  // Validity allows min equal to max, as in y here, but not min above max on even one axis.
  const r3dBBOX flat = {{0, 0, 0}, {1, 0, 1}}, inverted = {{0, 1, 0}, {1, 0, 1}};
  EXPECT_EQ(r3dBoxIsValid(&flat), 1);
  EXPECT_EQ(r3dBoxIsValid(&inverted), 0);
}

TEST(BoxTest, BuildingAndGrowing) {
  r3dBBOX b;
  r3dBoxReset(&b);
  // The bounds start at the opposite extremes, so the first point added becomes both min and max.
  // Until then the box counts as invalid.
  EXPECT_EQ(b.min.x, FLT_MAX);
  EXPECT_EQ(b.max.y, -FLT_MAX);
  EXPECT_EQ(r3dBoxIsValid(&b), 0);
  // All three points share y = 5, which makes their box flat in y for the minimum-thickness check
  // below.
  const r3dV pts[] = {{1, 5, -2}, {-3, 5, 4}, {2, 5, 0}};
  r3dBoxAddPoint(&b, &pts[0]);
  expectNear(b.min, pts[0]);
  r3dBoxOfPoints(pts, 3, &b);
  expectNear(b.min, {-3, 5, -2});
  expectNear(b.max, {2, 5, 4});
  r3dBoxOfPoints(pts, 1, &b);
  expectNear(b.max, pts[0]);
  r3dBoxOfPoints(pts, 0, &b);  // no points: empty, nothing read
  EXPECT_EQ(b.min.x, FLT_MAX);
  r3dBoxOfPointsMin(pts, 3, &b);
  EXPECT_FLOAT_EQ(b.max.y, 5.01f);
  // The 7 and 8 are markers: the XZ routines must leave the y bounds as they find them.
  r3dBBOX xz = {{7, 7, 7}, {8, 8, 8}};
  r3dBoxOfPointsXZ(pts, 3, &xz);
  EXPECT_EQ(xz.min.y, 7);
  EXPECT_EQ(xz.min.x, -3);
  // A vertical column has no extent in x or z, so both of those sides are widened to 0.01.
  const r3dV column[] = {{1, 0, 1}, {1, 9, 1}};
  r3dBoxOfPointsXZMin(column, 2, &xz);
  EXPECT_FLOAT_EQ(xz.max.x, 1.01f);
  EXPECT_FLOAT_EQ(xz.max.z, 1.01f);
  EXPECT_EQ(xz.max.y, 8);

  // Neither point is the lower one on every axis, so the corners have to be sorted axis by axis.
  r3dBoxFromCorners(&pts[1], &pts[0], &b);
  expectNear(b.min, {-3, 5, -2});
  r3dBoxInflate(&b, 1);
  expectNear(b.min, {-4, 4, -3});
  const r3dV offset = {1, 1, 1}, centre = {0, 0, 0};
  r3dBoxTranslate(&kUnit, &offset, &b);
  expectNear(b.max, {2, 2, 2});
  r3dBoxCentreAt(&kUnit, &centre, &b);
  expectNear(b.min, {-0.5f, -0.5f, -0.5f});
  // The bounds are reversed in x and y. The union must still span x from 0 to 5 and y from -2 to
  // 1.
  const r3dBBOX unordered = {{5, -1, 0}, {4, -2, 0}};
  r3dBoxUnion(&kUnit, &unordered, &b);
  expectNear(b.min, {0, -2, 0});
  expectNear(b.max, {5, 1, 1});
  r3dV clamped;
  const r3dV outside = {-1, 0.5f, 9};
  r3dBoxClampPoint(&outside, &kUnit, &clamped);
  expectNear(clamped, {0, 0.5f, 1});
}

TEST(BoxTest, IntersectionAndOverlap) {
  r3dBBOX out = {{9, 9, 9}, {9, 9, 9}};
  const r3dBBOX apartInY = {{0.5f, 2, 0.5f}, {2, 3, 2}};
  EXPECT_EQ(r3dBoxIntersect(&kUnit, &apartInY, &out), 0);
  // The axes are handled in order: x is already written when y fails, so a result of 0 leaves out
  // partly filled and z untouched.
  EXPECT_EQ(out.min.x, 0.5f);
  EXPECT_EQ(out.max.x, 1);
  EXPECT_EQ(out.min.y, 9);
  EXPECT_EQ(out.min.z, 9);
  const r3dBBOX neighbour = {{1, 0, 0}, {2, 1, 1}};
  ASSERT_EQ(r3dBoxIntersect(&kUnit, &neighbour, &out), 1);  // a flat box
  EXPECT_EQ(out.min.x, 1);
  EXPECT_EQ(out.max.x, 1);

  // The boxes share only the face x = 1. The plain overlap is strict, while the touch form accepts
  // equality and a margin of 0.01 turns contact into overlap.
  EXPECT_EQ(r3dBoxesOverlap(&kUnit, &neighbour), 0);
  EXPECT_EQ(r3dBoxesTouch(&kUnit, &neighbour), 1);
  EXPECT_EQ(r3dBoxesOverlapMargin(&kUnit, &neighbour, 0.01f), 1);
  EXPECT_EQ(r3dBoxesTouch(&kUnit, &apartInY), 0);
  // The two boxes are separated in y alone, so the XZ forms, which ignore height, report contact.
  EXPECT_EQ(r3dBoxesTouchXZ(&kUnit, &apartInY), 1);
  EXPECT_EQ(r3dBoxesOverlapXZ(&kUnit, &apartInY), 1);
  EXPECT_EQ(r3dBoxesOverlap(&kUnit, &apartInY), 0);

  const r3dBBOX inner = {{0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}};
  EXPECT_EQ(r3dBoxContainsBox(&kUnit, &inner), 1);
  EXPECT_EQ(r3dBoxContainsBox(&kUnit, &kUnit), 1);
  EXPECT_EQ(r3dBoxContainsBox(&inner, &kUnit), 0);
  // The relation is not symmetric: -1 means the second box lies inside the first, and swapping the
  // arguments gives 0.
  EXPECT_EQ(r3dBoxRelation(&kUnit, &inner), -1);
  EXPECT_EQ(r3dBoxRelation(&inner, &kUnit), 0);
  EXPECT_EQ(r3dBoxRelation(&kUnit, &apartInY), 1);
  EXPECT_EQ(r3dBoxRelation(&kUnit, &neighbour), 0);  // the margin makes shared faces overlap

  // Bits 1, 2 and 4 mark a point below min in x, y and z; 8, 16 and 32 mark one above max. The
  // point (-1, 2, -1) sets 1, 16 and 4, which makes 21.
  struct Case {
    r3dV p;
    int code;
  } codes[] = {{{-1, 0.5f, 0.5f}, 1}, {{0.5f, -1, 0.5f}, 2}, {{0.5f, 0.5f, -1}, 4}, {{2, 0.5f, 0.5f}, 8},
               {{0.5f, 2, 0.5f}, 16}, {{0.5f, 0.5f, 2}, 32}, {{-1, 2, -1}, 1 | 16 | 4}, {{0.5f, 0.5f, 0.5f}, 0}};
  for (const Case& c : codes) EXPECT_EQ(r3dOutcode3D(&c.p, &kUnit), c.code);
}

TEST(BoxFacesTest, FacesFaceOutAndHoldTheirCorners) {
  r3dV c[8];
  r3dBoxCorners(&kBox, c);
  // Corner 0 is min, corner 2 has max x and y at min z, and corner 6 is max.
  expectNear(c[0], {-1, 0, 2});
  expectNear(c[2], {3, 2, 2});
  expectNear(c[6], {3, 2, 4});
  r3dFACESET out, in;
  r3dBoxToFaces(&kBox, &out);
  r3dBoxToFacesInward(&kBox, &in);
  for (int k = 0; k < kR3dBoxFaces; ++k) {
    SCOPED_TRACE(k);
    r3dV n, expected, point;
    // The normal computed from the vertex order must match the one looked up by face index, and
    // the inward face must give its negative. This ties the winding to the index.
    r3dPolygonNormal(&out.face[k], &n);
    r3dBoxFaceNormal(k, &expected);
    expectNear(n, expected);
    r3dPolygonNormal(&in.face[k], &n);
    expectNear(n, {-expected.x, -expected.y, -expected.z});
    r3dBoxFacePoint(&kBox, k, &point);
    for (int i = 0; i < 4; ++i) {
      const r3dV& v = out.face[k].v[i];
      // A zero dot product with the normal puts the vertex in the plane through the face point.
      EXPECT_NEAR((v.x - point.x) * expected.x + (v.y - point.y) * expected.y + (v.z - point.z) * expected.z, 0,
                  1e-6f);
      EXPECT_EQ(r3dBoxFaceContains(&kBox, k, &v), 1);
    }
    r3dPOLY single;
    r3dBoxFace(&kBox, k, &single);
    EXPECT_EQ(r3dPolyEqual(&single, &out.face[k], 1e-9f), 1);
    r3dBoxFaceInward(&kBox, k, &single);
    EXPECT_EQ(r3dPolyEqual(&single, &in.face[k], 1e-9f), 1);
  }
  // Faces run from 0 to 5. Index 6 still yields a record of four vertices, while the normal and
  // point routines leave their output alone for a bad index.
  r3dPOLY bad{};
  r3dBoxFace(&kBox, 6, &bad);
  EXPECT_EQ(bad.count, 4);
  r3dV untouched = {7, 7, 7};
  r3dBoxFaceNormal(-1, &untouched);
  r3dBoxFacePoint(&kBox, 9, &untouched);
  expectNear(untouched, {7, 7, 7});
  const r3dV centre = {1, 1, 3};
  EXPECT_EQ(r3dBoxFaceContains(&kBox, 6, &centre), 0);
  const r3dV offFace = {1, 2.1f, 3};
  EXPECT_EQ(r3dBoxFaceContains(&kBox, 0, &offFace), 0);  // kind 0 checks x and y
  EXPECT_EQ(r3dBoxFaceContains(&kBox, 4, &offFace), 1);  // kind 4 checks x and z
}

TEST(BoxRayTest, EntryExitAndGrazing) {
  const r3dV inside = {0.5f, 0.5f, 0.5f}, plusX = {1, 0, 0}, outside = {-2, 0.5f, 0.5f};
  r3dV p;
  float d;
  int kind;
  ASSERT_EQ(r3dRayBoxHit(&inside, &plusX, &kUnit, &p, &d, &kind), 1);
  EXPECT_EQ(kind, 1);
  expectNear(p, {1, 0.5f, 0.5f});
  // The start is 2 units before the face x = 0, so the ray enters there at distance 2.
  ASSERT_EQ(r3dRayBoxHit(&outside, &plusX, &kUnit, &p, &d, &kind), 1);
  EXPECT_EQ(kind, 3);
  EXPECT_FLOAT_EQ(d, 2);
  const r3dV minusX = {-1, 0, 0};
  EXPECT_EQ(r3dRayBoxHit(&outside, &minusX, &kUnit, &p, &d, &kind), 0);

  // Result 2 reports a start on the wrong side for the question: inside the box for an entry,
  // outside it for an exit.
  EXPECT_EQ(r3dRayBoxEntry(&inside, &plusX, &kUnit, 10, &p, &d, &kind), 2);
  ASSERT_EQ(r3dRayBoxEntry(&outside, &plusX, &kUnit, 10, &p, &d, &kind), 1);
  EXPECT_EQ(kind, 3);
  EXPECT_FLOAT_EQ(d, 2);
  // The entry lies at distance 2, beyond the limit of 1.5.
  EXPECT_EQ(r3dRayBoxEntry(&outside, &plusX, &kUnit, 1.5f, &p, &d, &kind), 0);
  EXPECT_EQ(r3dRayBoxExit(&outside, &plusX, &kUnit, &p, &d, &kind), 2);
  ASSERT_EQ(r3dRayBoxExit(&inside, &plusX, &kUnit, &p, &d, &kind), 1);
  EXPECT_EQ(kind, 1);
  EXPECT_FLOAT_EQ(d, 0.5f);

  // Rays grazing the top face and an edge enter within the faces' slack; one
  // passing 1e-5 above the top misses.
  const r3dV alongTop = {-2, 1, 0.5f}, alongEdge = {-2, 1, 1}, above = {-2, 1.00001f, 0.5f};
  EXPECT_EQ(r3dRayBoxHit(&alongTop, &plusX, &kUnit, &p, &d, &kind), 1);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(r3dRayBoxEntry(&alongEdge, &plusX, &kUnit, 10, &p, &d, &kind), 1);
  EXPECT_EQ(r3dRayBoxHit(&above, &plusX, &kUnit, &p, &d, &kind), 0);
  EXPECT_EQ(r3dRayBoxEntry(&above, &plusX, &kUnit, 10, &p, &d, &kind), 0);
}

// Entry distances against the slab method in double precision, skipping rays
// that pass within 1e-3 of an edge.
TEST(BoxRayTest, EntryAgreesWithSlabs) {
  // The fixed seed makes a failing index i repeat on the next run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-4, 4);
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    r3dV o = {u(rng), u(rng), u(rng)};
    r3dV dir = {u(rng), u(rng), u(rng)};
    double len = std::sqrt(double(dir.x) * dir.x + double(dir.y) * dir.y + double(dir.z) * dir.z);
    if (len < 0.1) continue;
    dir = {float(dir.x / len), float(dir.y / len), float(dir.z / len)};
    // A start inside the box gives 2 from the entry routine, not a distance, so starts in or
    // almost in the box are left out.
    if (r3dIsPointInBoxMargin(&o, &kBox, 1e-3f)) continue;
    // Starting tmin at 0 makes a box behind the ray a miss, because its tmax is negative.
    double tmin = 0, tmax = 1e30;
    bool miss = false;
    for (int a = 0; a < 3; ++a) {
      double oa = (&o.x)[a], da = (&dir.x)[a], lo = (&kBox.min.x)[a], hi = (&kBox.max.x)[a];
      // A ray parallel to the slab would divide by almost 0. It misses if it starts outside the
      // slab; otherwise this axis sets no limit.
      if (std::fabs(da) < 1e-9) {
        if (oa < lo || oa > hi) miss = true;
        continue;
      }
      // For the x slab from -1 to 3, a start at -3 with direction 1 gives t0 = 2 and t1 = 6. A
      // negative direction gives them in reverse, hence the swap.
      double t0 = (lo - oa) / da, t1 = (hi - oa) / da;
      if (t0 > t1) std::swap(t0, t1);
      tmin = std::max(tmin, t0);
      tmax = std::min(tmax, t1);
    }
    bool hit = !miss && tmin <= tmax;
    if (hit) {
      // Skip grazing entries: the entry point lies near a second face.
      r3dV e = {float(o.x + dir.x * tmin), float(o.y + dir.y * tmin), float(o.z + dir.z * tmin)};
      int near = 0;
      for (int a = 0; a < 3; ++a)
        near += std::fabs((&e.x)[a] - (&kBox.min.x)[a]) < 1e-3f || std::fabs((&e.x)[a] - (&kBox.max.x)[a]) < 1e-3f;
      // The entry point lies on one face, so a count above 1 means it is near an edge, where
      // rounding can decide the result.
      if (near > 1) continue;
    } else if (!miss && tmin - tmax < 1e-3) {
      // A near miss may count as a hit within the faces' slack.
      continue;
    }
    float d = -1;
    // The limit of 100 cannot cut off a hit: starts and box lie within 4 of the origin on each
    // axis, so entries are less than 14 away.
    int r = r3dRayBoxEntry(&o, &dir, &kBox, 100, nullptr, &d, nullptr);
    ASSERT_EQ(r, hit ? 1 : 0) << i;
    float dh = -1;
    ASSERT_EQ(r3dRayBoxHit(&o, &dir, &kBox, nullptr, &dh, nullptr), hit ? 1 : 0) << i;
    if (hit) {
      ASSERT_NEAR(d, tmin, 1e-4 * (1 + tmin)) << i;
      ASSERT_NEAR(dh, tmin, 1e-4 * (1 + tmin)) << i;
      ++hits;
    }
  }
  // Guards against passing with nearly all rays skipped or missing.
  EXPECT_GT(hits, 100);
}

TEST(BoxClipTest, SegmentsAgainstABox) {
  r3dV p2, q2;
  const r3dV a = {0.2f, 0.2f, 0.2f}, b = {0.8f, 0.9f, 0.1f};
  ASSERT_EQ(r3dClipSegmentToBox(&a, &b, &kUnit, &p2, &q2), 1);
  expectNear(p2, a);
  expectNear(q2, b);
  // Both ends are above the top at y = 1.
  const r3dV up1 = {0.5f, 2, 0.5f}, up2 = {0.7f, 3, 0.2f};
  EXPECT_EQ(r3dClipSegmentToBox(&up1, &up2, &kUnit, &p2, &q2), 0);
  const r3dV c = {-1, 0.5f, 0.5f}, d = {2, 0.5f, 0.5f};
  ASSERT_EQ(r3dClipSegmentToBox(&c, &d, &kUnit, &p2, &q2), 1);
  expectNear(p2, {0, 0.5f, 0.5f});
  expectNear(q2, {1, 0.5f, 0.5f});
  // With min and max exchanged the clip must give the same result as for kUnit.
  const r3dBBOX unordered = {{1, 1, 1}, {0, 0, 0}};
  ASSERT_EQ(r3dClipSegmentToBox(&c, &d, &unordered, &p2, &q2), 1);
  expectNear(q2, {1, 0.5f, 0.5f});
  const r3dV e = {-1, 0.5f, 0.5f}, f = {0.5f, 2, 0.5f};  // passes outside the edge at (0, 1)
  // One end is beyond the x side and the other above the top, so no single side excludes both. At
  // x = 0 the segment is already at y = 1.5.
  EXPECT_EQ(r3dClipSegmentToBox(&e, &f, &kUnit, &p2, &q2), 0);
}

TEST(PolygonBoxTest, Relations) {
  const r3dBBOX box = {{0, 0, 0}, {4, 2, 4}};
  const r3dPOLY small = poly3({{1, 1, 1}, {1, 1, 2}, {2, 1, 2}, {2, 1, 1}});
  // The vertices lie at y = 1 and y = 3, on both sides of the top at y = 2.
  const r3dPOLY throughTop = poly3({{1, 1, 1}, {1, 3, 2}, {2, 3, 2}, {2, 1, 1}});
  const r3dPOLY aboveBox = poly3({{1, 3, 1}, {1, 3, 2}, {2, 3, 2}});
  const r3dPOLY beside = poly3({{5, 1, 1}, {5, 1, 2}, {6, 1, 2}});
  const r3dPOLY overhang = poly3({{3, 1, 1}, {3, 1, 2}, {6, 1, 2}, {6, 1, 1}});  // cut by the side
  const r3dPOLY wall = poly3({{1, 0.5f, 1}, {1, 1.5f, 1}, {1, 1.5f, 2}, {1, 0.5f, 2}});  // faces -x
  // Spans the box's whole width in x but stays below y = 0, so only height separates them.
  const r3dPOLY slantBelow = poly3({{-1, -3, 1}, {-1, -3, 2}, {5, -1, 2}, {5, -1, 1}});
  struct Case {
    const char* name;
    r3dPOLY poly;
    int relation;
  } cases[] = {{"small", small, -1},     {"through the top", throughTop, 0}, {"above", aboveBox, 1},
               {"beside", beside, 1},    {"overhang", overhang, 0},          {"wall", wall, -1},
               {"below", slantBelow, 1}};
  for (const Case& c : cases) EXPECT_EQ(r3dPolygonBoxRelationOwnNormal(&c.poly, &box), c.relation) << c.name;
  // A normal holding NaN gives 0, although the same polygon gives -1 with its own normal.
  const r3dV bad = {NAN, 0, 0};
  EXPECT_EQ(r3dPolygonBoxRelation(&small, &box, &bad), 0);
}

TEST(PolygonBoxTest, Footprints) {
  const r3dBBOX box = {{0, 0, 0}, {4, 2, 4}};
  const r3dV up = {0, 1, 0}, side = {1, 0, 0};
  // These polygons float at y = 9, far above the top at y = 2, yet the first still counts as
  // inside: only x and z decide.
  const r3dPOLY inside = poly3({{1, 9, 1}, {1, 9, 2}, {2, 9, 2}});
  const r3dPOLY partly = poly3({{3, 9, 1}, {3, 9, 2}, {6, 9, 2}});
  const r3dPOLY away = poly3({{7, 9, 1}, {7, 9, 2}, {8, 9, 2}});
  EXPECT_EQ(r3dPolygonFootprintVsBox(&inside, &box, &up), -1);
  EXPECT_EQ(r3dPolygonFootprintVsBox(&partly, &box, &up), 0);
  EXPECT_EQ(r3dPolygonFootprintVsBox(&away, &box, &up), 1);
  const r3dPOLY wallIn = poly3({{1, 0, 1}, {1, 5, 1}, {1, 5, 3}, {1, 0, 3}});
  // The walls also rise to y = 5 without effect. This one gives 0 because it runs from z = 1 to 6,
  // past the side at 4.
  const r3dPOLY wallAcross = poly3({{1, 0, 1}, {1, 5, 1}, {1, 5, 6}, {1, 0, 6}});
  const r3dPOLY wallAway = poly3({{9, 0, 1}, {9, 5, 1}, {9, 5, 3}, {9, 0, 3}});
  EXPECT_EQ(r3dPolygonFootprintVsBox(&wallIn, &box, &side), -1);
  EXPECT_EQ(r3dPolygonFootprintVsBox(&wallAcross, &box, &side), 0);
  EXPECT_EQ(r3dPolygonFootprintVsBox(&wallAway, &box, &side), 1);
}

}  // namespace
