/*
 * Checks the contact queries between circles, spheres, points or segments and a flat polygon,
 * nearly always against one unit square, so that expected distances can be worked out from the
 * coordinates. A test passes the shape, the polygon and usually its normal, then compares the
 * returned code before reading the out values. Those out variables are reused from call to call,
 * so a distance or point has to be checked before the next query can overwrite it.
 */
#include "math/r3d/contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/r3d/frame.h"
#include "shapes.h"

namespace {

using shapes::expectNear;
using shapes::poly3;

// The unit square in the plane y = 0, counter-clockwise about +y.
const r3dPOLY kFloor = poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
// The normal decides which side counts as the front: with +y, points above the square are in front
// and points below are behind.
const r3dV kUp = {0, 1, 0};

// All three queries work in XZ, so the height 5 of the first centre plays no part. The limit is
// strict: (2, 0) is exactly 1 from the vertex (1, 0), which is no touch at r = 1 but is one at
// 1.01. A circle wholly inside touches neither the vertices nor the outline, and only the last
// query reports it.
TEST(CircleContactTest, TouchingAndInside) {
  struct Case {
    r3dV centre;
    float r;
    int touches, outline, in;
  } cases[] = {
      {{2, 5, 0}, 1, 1, 0, 0},         // a vertex exactly at r
      {{2, 5, 0}, 1.01f, 1, 1, 1},
      {{0.5f, 0, -0.5f}, 0.6f, 1, 1, 1},  // across an edge
      {{0.5f, 0, 0.5f}, 0.2f, 0, 0, 1},   // wholly inside
      {{5, 0, 5}, 1, 0, 0, 0},            // far away
      {{0.5f, 0, -0.5f}, 0.5f, 0, 0, 0},  // the edge exactly at r
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.z << " r " << c.r);
    EXPECT_EQ(r3dCircleTouchesPolygonXZ(&c.centre, c.r, &kFloor), c.touches);
    EXPECT_EQ(r3dCircleTouchesOutlineXZ(&kFloor, &c.centre, c.r), c.outline);
    EXPECT_EQ(r3dCircleInPolygonXZ(&kFloor, &c.centre, c.r), c.in);
  }
}

// The argument after the normal chooses the sides: 0 accepts only centres in front, 1 accepts
// both, and the distance stays positive either way. The last argument is the radius.
TEST(SphereContactTest, FaceEdgeAndSides) {
  const r3dV above = {0.5f, 0.5f, 0.5f}, below = {0.5f, -0.5f, 0.5f};
  r3dV p;
  float d;
  ASSERT_EQ(r3dSpherePolygonContact(&above, &kFloor, &kUp, 0, &p, &d, 1), 1);
  expectNear(p, {0.5f, 0, 0.5f});
  EXPECT_FLOAT_EQ(d, 0.5f);
  EXPECT_EQ(r3dSpherePolygonContact(&below, &kFloor, &kUp, 0, &p, &d, 1), 0);
  EXPECT_EQ(r3dSpherePolygonContact(&below, &kFloor, &kUp, 1, &p, &d, 1), 1);
  EXPECT_FLOAT_EQ(d, 0.5f);
  const r3dV high = {0.5f, 2, 0.5f};
  EXPECT_EQ(r3dSpherePolygonContact(&high, &kFloor, &kUp, 1, &p, &d, 1), 0);

  // The centre is 0.3 past the edge and 0.4 up, so the distance is sqrt(0.09 + 0.16) = 0.5. A
  // radius of 0.45 must fail although it exceeds the height 0.4, which catches a test against the
  // plane alone.
  const r3dV beside = {1.3f, 0.4f, 0.5f};  // beyond the edge x = 1
  ASSERT_EQ(r3dSpherePolygonContact(&beside, &kFloor, &kUp, 0, &p, &d, 1), 1);
  expectNear(p, {1, 0, 0.5f});
  EXPECT_FLOAT_EQ(d, 0.5f);
  EXPECT_EQ(r3dSpherePolygonContact(&beside, &kFloor, &kUp, 0, &p, &d, 0.45f), 0);
}

TEST(SphereContactTest, KindsOfContact) {
  int index = -1;
  float d = 0;
  r3dV p;
  // The request holds pointers to the locals above, so moving q.centre is enough to ask again. The
  // centre starts as null and must be set before the first call.
  r3dSPHERECONTACT q = {nullptr, &kFloor, &kUp, 0, 1, &d, &p, &index};
  // Offsets of 0.3, 0.2 and 0.4 give a distance of about 0.54, inside the radius 1.
  const r3dV corner = {1.3f, 0.2f, 1.4f};  // beyond the corner (1, 0, 1), vertex 2
  q.centre = &corner;
  ASSERT_EQ(r3dSpherePolygonContactEx(&q), kR3dContactVertex);
  EXPECT_EQ(index, 2);
  expectNear(p, {1, 0, 1});
  EXPECT_FLOAT_EQ(d, std::sqrt(0.09f + 0.04f + 0.16f));

  const r3dV edge = {1.3f, 0.4f, 0.5f};
  q.centre = &edge;
  ASSERT_EQ(r3dSpherePolygonContactEx(&q), kR3dContactEdge);
  EXPECT_EQ(index, 2);  // the edge from vertex 2 to vertex 3 lies in x = 1
  expectNear(p, {1, 0, 0.5f});

  const r3dV face = {0.5f, 0.25f, 0.5f};
  q.centre = &face;
  EXPECT_EQ(r3dSpherePolygonContactEx(&q), kR3dContactFace);
  EXPECT_FLOAT_EQ(d, 0.25f);

  // The corner (1, 0, 1) is about 2.83 away, well past the radius 1.
  const r3dV far = {3, 0.1f, 3};
  q.centre = &far;
  EXPECT_EQ(r3dSpherePolygonContactEx(&q), kR3dContactNone);
  // The out pointers are optional: with all three null the kind of contact is still returned.
  q.distance = nullptr;
  q.point = nullptr;
  q.index = nullptr;
  q.centre = &corner;
  EXPECT_EQ(r3dSpherePolygonContactEx(&q), kR3dContactVertex);
}

// A point behind the polygon is refused by the forms that take a normal, whatever the limit. The
// distance without a normal works from both sides, so the same point below gives 2.
TEST(PointPolygonTest, NearDistanceAndClosest) {
  const r3dV over = {0.5f, 0.3f, 0.5f}, offside = {1.2f, 0.3f, 0.5f}, under = {0.5f, -2, 0.5f};
  EXPECT_EQ(r3dPointNearPolygon(&over, &kFloor, &kUp, nullptr, 0.5f), 1);
  EXPECT_EQ(r3dPointNearPolygon(&over, &kFloor, &kUp, nullptr, 0.2f), 0);
  EXPECT_EQ(r3dPointNearPolygon(&offside, &kFloor, &kUp, nullptr, 0.5f), 1);  // 0.2 beside, 0.3 up
  // The true distance is sqrt(0.04 + 0.09), about 0.3606, so 0.36 is just too small.
  EXPECT_EQ(r3dPointNearPolygon(&offside, &kFloor, &kUp, nullptr, 0.36f), 0);
  EXPECT_EQ(r3dPointNearPolygon(&under, &kFloor, &kUp, nullptr, 5), 0);
  // The frame is built at vertex 0 with its x axis along the first edge and its y axis along the
  // normal. Passing it must give the same answer as passing null.
  r3dMATR frame;
  const r3dV x = {0, 0, 1}, z = {-1, 0, 0};
  r3dMatrixFromAxes(&kFloor.v[0], &x, &kUp, &z, &frame);
  EXPECT_EQ(r3dPointNearPolygon(&offside, &kFloor, &kUp, &frame, 0.5f), 1);

  float d = 0;
  ASSERT_EQ(r3dPointPolygonDistanceFront(&over, &kFloor, &kUp, &d), 1);
  EXPECT_FLOAT_EQ(d, 0.3f);
  ASSERT_EQ(r3dPointPolygonDistanceFront(&offside, &kFloor, &kUp, &d), 1);
  EXPECT_NEAR(d, std::sqrt(0.04f + 0.09f), 1e-6f);
  EXPECT_EQ(r3dPointPolygonDistanceFront(&under, &kFloor, &kUp, &d), 0);
  EXPECT_FLOAT_EQ(r3dPointPolygonDistance(&under, &kFloor), 2);
  EXPECT_FLOAT_EQ(r3dPointPolygonDistance(&over, &kFloor), 0.3f);

  r3dV p;
  ASSERT_EQ(r3dClosestPointOnPolygon(&over, &kFloor, &kUp, &p, &d), 1);
  expectNear(p, {0.5f, 0, 0.5f});
  EXPECT_FLOAT_EQ(d, 0.3f);
  ASSERT_EQ(r3dClosestPointOnPolygon(&offside, &kFloor, &kUp, &p, &d), 1);
  expectNear(p, {1, 0, 0.5f});
  EXPECT_NEAR(d, std::sqrt(0.04f + 0.09f), 1e-6f);
  // A point lying in the plane is not in front of it, so there is no result, even though it is
  // inside the square.
  const r3dV onPlane = {0.5f, 0, 0.5f};
  EXPECT_EQ(r3dClosestPointOnPolygon(&onPlane, &kFloor, &kUp, &p, &d), 0);
}

TEST(SegmentPolygonTest, ClosestPairs) {
  r3dV s, q;
  float d = -1;
  // The segment passes through the face, so the distance must be exactly 0 and the point on the
  // segment is the crossing itself. Starting d at -1 shows that the 0 was written by the call.
  const r3dV a = {0.5f, 1, 0.5f}, b = {0.5f, -1, 0.5f};
  ASSERT_EQ(r3dSegmentPolygonClosest(&a, &b, &kFloor, &kUp, &s, &q, &d, 5), 1);
  EXPECT_EQ(d, 0);
  expectNear(s, {0.5f, 0, 0.5f});

  const r3dV hover0 = {0.2f, 0.5f, 0.5f}, hover1 = {0.8f, 0.3f, 0.5f};
  ASSERT_EQ(r3dSegmentPolygonClosest(&hover0, &hover1, &kFloor, &kUp, &s, &q, &d, 5), 1);
  EXPECT_FLOAT_EQ(d, 0.3f);  // the lower end above the face
  expectNear(s, hover1);
  expectNear(q, {0.8f, 0, 0.5f});

  // Many pairs are equally close here, 1 apart for z from 0 to 1, so only the distance and q.x are
  // fixed. The final call lowers the limit to 0.5, below that distance, and must find nothing.
  const r3dV side0 = {2, 0, -1}, side1 = {2, 0, 2};  // parallel to the edge x = 1
  ASSERT_EQ(r3dSegmentPolygonClosest(&side0, &side1, &kFloor, &kUp, &s, &q, &d, 5), 1);
  EXPECT_FLOAT_EQ(d, 1);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(r3dSegmentPolygonClosest(&side0, &side1, &kFloor, &kUp, &s, &q, &d, 0.5f), 0);
}

TEST(SegmentPolygonTest, VerticalSegments) {
  r3dV s, q;
  float d = -1;
  // A vertical segment is given by its lower end and its height: this one runs from y = -1 to 1
  // and crosses the floor.
  const r3dV through = {0.5f, -1, 0.5f};
  ASSERT_EQ(r3dVerticalSegmentPolygonDistance(&through, 2, &kFloor, &kUp, &s, &q, &d, 5), 1);
  EXPECT_EQ(d, 0);
  // Only the part of the polygon within the segment's height range counts: a
  // floor above the segment's top is out of reach.
  const r3dV low = {0.5f, -3, 0.5f};
  EXPECT_EQ(r3dVerticalSegmentPolygonDistance(&low, 2, &kFloor, &kUp, &s, &q, &d, 5), 0);
  // A wall beside the segment: the gap is horizontal.
  const r3dPOLY wall = poly3({{2, 0, 0}, {2, 0, 1}, {2, 3, 1}, {2, 3, 0}});
  const r3dV wallNormal = {-1, 0, 0};
  // The post spans y from 1 to 2 beside a wall from 0 to 3. Every height in the shared range is
  // equally close, so q.y is checked against the range and not against one value.
  const r3dV post = {1.5f, 1, 0.5f};
  ASSERT_EQ(r3dVerticalSegmentPolygonDistance(&post, 1, &wall, &wallNormal, &s, &q, &d, 5), 1);
  EXPECT_FLOAT_EQ(d, 0.5f);
  EXPECT_EQ(q.x, 2);
  EXPECT_GE(q.y, 1);
  EXPECT_LE(q.y, 2);
}

}  // namespace
