/*
 * Checks upright prisms: a base polygon in the xz plane, whose 2D y is the world z, between a
 * floor and a ceiling height. The cases cover building, containment, faces, growing, moving and
 * ray hits, and they share one example box that is built afresh because the edits work in place.
 * Face numbers link the parts: the index reported for a ray hit is the index of the same side in
 * the face set.
 */
#include "math/r3d/prism.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/r3d/box.h"
#include "math/r3d/polygon.h"
#include "shapes.h"

namespace {

using shapes::expectNear;

// The oriented box of the worked example: centre (0, 1, 0), 2 wide along x,
// 4 high, 6 deep.
r3dPRISM exampleBox() {
  // Half of each size goes to either side of the centre: x runs from -1 to 1, z from -3 to 3, and
  // the height from 1 - 2 = -1 to 1 + 2 = 3.
  const r3dV centre = {0, 1, 0}, size = {2, 4, 6};
  const r2dV dir = {1, 0};
  r3dPRISM p;
  r3dMakeOrientedBoxPrism(&centre, &dir, &size, &p);
  return p;
}

TEST(PrismTest, OrientedBox) {
  r3dPRISM p = exampleBox();
  ASSERT_EQ(p.base.count, 4);
  shapes::expectNear(p.base.v[0], r2dV{-1, -3});
  shapes::expectNear(p.base.v[1], r2dV{1, -3});
  shapes::expectNear(p.base.v[2], r2dV{1, 3});
  shapes::expectNear(p.base.v[3], r2dV{-1, 3});
  EXPECT_FLOAT_EQ(p.floor, -1);
  EXPECT_FLOAT_EQ(p.ceiling, 3);
  EXPECT_EQ(r3dPrismIsBox(&p), 1);
  EXPECT_FLOAT_EQ(r3dPrismHeight(&p), 4);
  r2dV e;
  // The first edge is V1 - V0 = (2, 0); the last one closes the polygon, V0 - V3 = (0, -6).
  r3dPrismEdgeFirst(&p, &e);
  shapes::expectNear(e, r2dV{2, 0});
  r3dPrismEdgeLast(&p, &e);
  shapes::expectNear(e, r2dV{0, -6});
  EXPECT_FLOAT_EQ(r3dPrismEdgeFirstLength(&p), 2);
  EXPECT_FLOAT_EQ(r3dPrismEdgeLastLength(&p), 6);
  r3dV c;
  r3dPrismCentre(&p, &c);
  expectNear(c, {0, 1, 0});

  const r3dV centre = {5, 0, 5}, size = {2, 2, 2}, none = {0, 0, 0};
  const r2dV diagonal = {1, 1}, zero = {0, 0};
  r3dPRISM turned;
  r3dMakeOrientedBoxPrism(&centre, &diagonal, &size, &turned);
  EXPECT_EQ(r3dPrismIsBox(&turned), 1);
  r3dMakeOrientedBoxPrism(&centre, &zero, &size, &turned);  // collapses onto the centre
  shapes::expectNear(turned.base.v[2], r2dV{5, 5});
  EXPECT_EQ(r3dPrismIsBox(&turned), 0);
  r3dMakeOrientedBoxPrism(&centre, &diagonal, &none, &turned);
  EXPECT_EQ(r3dPrismIsBox(&turned), 0);

  // Shifting V2 and V3 together keeps opposite sides equal and parallel, so only a check of the
  // angles can reject this shape.
  r3dPRISM skew = p;
  skew.base.v[2].x += 0.5f;
  skew.base.v[3].x += 0.5f;  // a parallelogram
  EXPECT_EQ(r3dPrismIsBox(&skew), 0);
}

TEST(PrismTest, Containment) {
  const r3dPRISM p = exampleBox();
  struct Case {
    r3dV point;
    int inside, insideXZ;
  } cases[] = {
      // Heights within 0.001.
      {{0, 1, 0}, 1, 1},
      {{0, -1.0009f, 0}, 1, 1},
      {{0, -1.0011f, 0}, 0, 1},
      {{0, 3.0009f, 0}, 1, 1},
      // The base tolerance is a cross product: distance times edge length.
      {{1.03f, 1, 0}, 1, 1},  // side of length 6: 0.18
      {{1.1f, 1, 0}, 0, 0},   // 0.6
      {{0, 1, 3.05f}, 1, 1},  // side of length 2: 0.1
      {{0, 1, 3.2f}, 0, 0},   // 0.4
  };
  // The second result ignores height, which is why a point just below the floor fails only the
  // first.
  for (const Case& c : cases) {
    EXPECT_EQ(r3dIsPointInPrism(&c.point, &p), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(r3dIsPointInPrismXZ(&c.point, &p), c.insideXZ);
  }
  // With sides of length 1 the cross product equals the distance: 0.1 passes and 0.3 does not. The
  // same 0.1 was refused beside the side of length 6, so long sides are stricter.
  const r3dPRISM unit = {{4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0, 1};
  const r3dV tenth = {1.1f, 0.5f, 0.5f}, third = {1.3f, 0.5f, 0.5f};
  EXPECT_EQ(r3dIsPointInPrism(&tenth, &unit), 1);
  EXPECT_EQ(r3dIsPointInPrism(&third, &unit), 0);
}

TEST(PrismTest, FacesFaceOutward) {
  const r3dPRISM p = exampleBox();
  r3dFACESET faces;
  r3dPrismQuadToFaces(&p, &faces);
  // The order is the four sides, beginning at -x, then floor and ceiling; the ray tests below rely
  // on the same numbers.
  const r3dV expected[6] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
  for (int k = 0; k < 6; ++k) {
    r3dV n;
    r3dPolygonNormal(&faces.face[k], &n);
    expectNear(n, expected[k]);
    r3dPOLY one;
    r3dPrismFace(&p, k, &one);
    EXPECT_EQ(r3dPolyEqual(&one, &faces.face[k], 1e-9f), 1);
  }
  r3dPOLY untouched{};
  // Valid faces are 0 to 5; any write for index 6 would show in the zeroed record.
  r3dPrismFace(&p, 6, &untouched);
  EXPECT_EQ(untouched.count, 0);

  r3dV corners[8];
  r3dPrismCorners(&p, corners);
  expectNear(corners[0], {-1, -1, -3});
  // Corner 0 is base vertex V0 at the floor, and corner 6 is V2 at the ceiling.
  expectNear(corners[6], {1, 3, 3});
  // The prism's corners wind the other way from a box's, so their faces face in.
  r3dPrismCorners(&p, corners);
  r3dFACESET fromCorners;
  r3dCornersToFaces(corners, &fromCorners);
  r3dV n;
  r3dPolygonNormal(&fromCorners.face[5], &n);
  expectNear(n, {0, -1, 0});
  const r3dBBOX box = {{0, 0, 0}, {1, 1, 1}};
  r3dBoxCorners(&box, corners);
  r3dCornersToFaces(corners, &fromCorners);
  // Box faces are numbered differently from prism faces: 1 is +y here but +z for a prism, so an
  // index must not be carried from one to the other.
  const r3dV boxNormals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int k = 0; k < 6; ++k) {
    r3dPolygonNormal(&fromCorners.face[k], &n);
    expectNear(n, boxNormals[k]);
  }
}

TEST(PrismTest, NormalizeGrowMoveRotate) {
  r3dPRISM p = exampleBox();
  r3dPoly2DReverse(&p.base);
  p.floor = 5;
  p.ceiling = 5;
  // The reversed base is turned back, hence the 4. Equal heights are moved apart by 0.000001 each
  // way, so the prism keeps some thickness.
  EXPECT_EQ(r3dPrismNormalize(&p), 4);
  EXPECT_GT(r3dPoints2DSignedArea(4, p.base.v), 0);
  EXPECT_FLOAT_EQ(p.floor, 4.999999f);
  EXPECT_FLOAT_EQ(p.ceiling, 5.000001f);
  p.floor = 9;
  p.ceiling = 1;
  // The swapped heights are put in order, but the return value speaks only for the base, which was
  // already counter-clockwise.
  EXPECT_EQ(r3dPrismNormalize(&p), -1);
  EXPECT_EQ(p.floor, 1);

  p = exampleBox();
  const r3dV one = {1, 1, 1};
  // Each side moves out by 1, so the width grows by 2, from 2 to 4.
  ASSERT_EQ(r3dPrismGrow(&p, &one, &one), 1);
  shapes::expectNear(p.base.v[0], r2dV{-2, -4});
  shapes::expectNear(p.base.v[2], r2dV{2, 4});
  EXPECT_FLOAT_EQ(p.floor, -2);
  EXPECT_FLOAT_EQ(p.ceiling, 4);
  p = exampleBox();
  // Taking 2 off both sides of a width of 2 leaves 2 - 4 = -2. The call reports failure, but the
  // prism has been changed all the same, so keep a copy if it may be needed.
  EXPECT_EQ(r3dPrismGrowUniform(&p, -2, 0, 0), 0);
  EXPECT_FLOAT_EQ(p.base.v[1].x - p.base.v[0].x, -2);
  p = exampleBox();
  EXPECT_EQ(r3dPrismGrowUniform(&p, 0, -3, 0), 0);  // floor above ceiling
  r3dPRISM dot = exampleBox();
  for (int k = 0; k < 4; ++k) dot.base.v[k] = {2, 2};
  ASSERT_EQ(r3dPrismGrowUniform(&dot, 1, 1, 1), 1);  // a point grows along x and z
  shapes::expectNear(dot.base.v[0], r2dV{1, 1});
  shapes::expectNear(dot.base.v[2], r2dV{3, 3});

  p = exampleBox();
  const r3dV offset = {10, 1, -10};
  r3dPrismTranslate(&p, &offset);
  // The z part of the offset goes to the 2D y, -3 - 10 = -13, and the y part moves floor and
  // ceiling.
  shapes::expectNear(p.base.v[0], r2dV{9, -13});
  EXPECT_FLOAT_EQ(p.ceiling, 4);
  r3dPrismTranslate(&p, nullptr);
  r3dPrismTranslate(nullptr, &offset);

  p = exampleBox();
  r3dPRISM before = p;
  // An angle this small must leave the base as it was.
  r3dPrismRotate(&p, 0.0000001f);
  EXPECT_EQ(r3dPoly2DEqual(&p.base, &before.base, 1e-30f), 1);
  r3dPrismRotate(&p, 90);
  // The rotation of the 3x3 helpers maps (x, z) to (x c + z s, -x s + z c).
  shapes::expectNear(p.base.v[0], r2dV{-3, 1});
  shapes::expectNear(p.base.v[1], r2dV{-3, -1});
  EXPECT_EQ(r3dPrismIsBox(&p), 1);
  r3dPrismRotate(nullptr, 45);
}

TEST(PrismRayTest, HitsAndSpans) {
  const r3dPRISM p = exampleBox();
  r3dV point;
  float d = 0;
  int face = 9;
  const r3dV inside = {0, 1, 0}, dir = {2, 0, 0};
  // A start inside returns 2, with the start as the hit point, distance 0 and no face.
  EXPECT_EQ(r3dRayPrismHit(&inside, &dir, &p, &point, &d, &face), 2);
  EXPECT_EQ(face, -1);
  EXPECT_EQ(d, 0);
  expectNear(point, inside);
  const r3dV o = {-5, 0, 0};
  ASSERT_EQ(r3dRayPrismHit(&o, &dir, &p, &point, &d, &face), 1);
  EXPECT_EQ(face, 0);
  expectNear(point, {-1, 0, 0});
  EXPECT_FLOAT_EQ(d, 4);  // measured, not the ray parameter 2
  const r3dV away = {-2, 0, 0};
  EXPECT_EQ(r3dRayPrismHit(&o, &away, &p, &point, &d, &face), 0);
  const r3dV down = {0, -1, 0}, high = {0, 10, 0};
  ASSERT_EQ(r3dRayPrismHit(&high, &down, &p, &point, &d, &face), 1);
  EXPECT_EQ(face, 5);
  EXPECT_FLOAT_EQ(d, 7);
  // Grazing along the top edge of face 0.
  const r3dV graze = {-5, 3, 0};
  EXPECT_EQ(r3dRayPrismHit(&graze, &dir, &p, &point, &d, &face), 1);
  const r3dV over = {-5, 3.001f, 0};
  EXPECT_EQ(r3dRayPrismHit(&over, &dir, &p, &point, &d, &face), 0);

  ASSERT_EQ(r3dRayPrismFaceHit(&o, &dir, &p, &point, &d, &face), 1);
  EXPECT_EQ(face, 0);
  // Unlike r3dRayPrismHit, the face version looks for a real side even from inside.
  ASSERT_EQ(r3dRayPrismFaceHit(&inside, &dir, &p, &point, &d, &face), 1);  // the exit from inside
  EXPECT_EQ(face, 2);
  expectNear(point, {1, 1, 0});

  float nearD = -1, farD = -1;
  const r3dV unit = {1, 0, 0};
  ASSERT_EQ(r3dRayPrismSpan(&o, &unit, &p, &nearD, &farD), 1);
  // The span runs from entry to exit: x = -1 and x = 1 are 4 and 6 away from -5.
  EXPECT_FLOAT_EQ(nearD, 4);
  EXPECT_FLOAT_EQ(farD, 6);
  ASSERT_EQ(r3dRayPrismSpan(&inside, &unit, &p, &nearD, &farD), 1);
  // Starting inside, the near end is 0 and not the negative distance back to the entry side.
  EXPECT_EQ(nearD, 0);
  EXPECT_FLOAT_EQ(farD, 1);
  const r3dV past = {5, 0, 0};
  EXPECT_EQ(r3dRayPrismSpan(&past, &unit, &p, &nearD, &farD), 0);
  EXPECT_EQ(r3dRayPrismSpan(&o, &unit, &p, nullptr, &farD), 0);
}

}  // namespace
