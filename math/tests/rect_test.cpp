/*
 * Checks float rectangles first, then their mapping onto a grid, then integer rectangles. Most
 * steps reuse one rectangle that earlier calls have filled, so the order of the calls matters to
 * the expected numbers. Float rectangles include their far edges, while integer ones keep x2 and
 * y2 one past the last point.
 */
#include "math/r3d/rect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

namespace {

void expectRect(const r3dRECT& r, float x1, float y1, float x2, float y2) {
  EXPECT_FLOAT_EQ(r.x1, x1);
  EXPECT_FLOAT_EQ(r.y1, y1);
  EXPECT_FLOAT_EQ(r.x2, x2);
  EXPECT_FLOAT_EQ(r.y2, y2);
}

TEST(RectTest, FloatRectangles) {
  r3dRECT r;
  // Reset leaves the bounds inverted, so the first point added replaces both sides.
  r3dRectReset(&r);
  EXPECT_EQ(r.x1, FLT_MAX);
  EXPECT_EQ(r.x2, -FLT_MAX);
  const r2dV pts[] = {{1, 2}, {-1, 5}, {3, 3}};
  r3dRectOfPoints(pts, 3, &r);
  expectRect(r, -1, 2, 3, 5);
  // One point would give a box of no size; this form widens it by 0.01 on the far sides.
  r3dRectOfPointsMin(pts, 1, &r);
  expectRect(r, 1, 2, 1.01f, 2.01f);
  r3dRectOfPoints(pts, 0, &r);
  EXPECT_EQ(r.x1, FLT_MAX);
  r3dRectOfPoints(pts, 3, &r);
  r3dRectInflate(&r, 1);
  expectRect(r, -2, 1, 4, 6);
  // The rectangle is 6 wide and 5 high, so a size of 5 is met exactly and 6 fails on the height.
  EXPECT_EQ(r3dRectHasSize(&r, 5), 1);
  EXPECT_EQ(r3dRectHasSize(&r, 6), 0);

  r2dPOLY outline;
  r3dRectToOutline(&r, &outline);
  ASSERT_EQ(outline.count, 4);
  EXPECT_EQ(outline.v[1].x, 4);
  EXPECT_EQ(outline.v[1].y, 1);
  EXPECT_EQ(outline.v[3].x, -2);
  EXPECT_EQ(outline.v[3].y, 6);

  const r3dRECT inner = {0, 2, 4, 6}, empty = {5, 5, 4, 4}, spill = {0, 0, 1, 1};
  EXPECT_EQ(r3dRectContains(&r, &inner), 1);  // edges included
  EXPECT_EQ(r3dRectContains(&r, &empty), 1);
  EXPECT_EQ(r3dRectContains(&r, &spill), 0);
  // The corners are out of order, and the union still covers both: x reaches 10 and y goes down to
  // -4.
  const r3dRECT unordered = {10, -3, 9, -4};
  r3dRECT u;
  r3dRectUnion(&inner, &unordered, &u);
  expectRect(u, 0, -4, 10, 6);
}

TEST(RectTest, GridSnapAndCells) {
  const r3dRECT src = {0.3f, 0.3f, 1.2f, 1.2f};
  r3dRECT snapped;
  r3dRectSnap(&src, 0, 1, 0, 1, &snapped);
  expectRect(snapped, 0, 0, 2, 2);
  // The x grid starts at 0.5 with step 0.25. The near side 0.3 is -0.8 steps away and goes down to
  // -1, giving 0.25; the far side 1.2 is 2.8 steps away and goes up to 3, giving 1.25.
  r3dRectSnap(&src, 0.5f, 0.25f, 0, 1, &snapped);
  expectRect(snapped, 0.25f, 0, 1.25f, 2);
  r3dRectSnap(&src, 0, 0, 0, 1e-7f, &snapped);  // no step: only the far side moves
  expectRect(snapped, 0.3f, 0.3f, 1.2f, 1.2f + 1e-7f);

  const r3dRECT span = {-0.5f, 0, 1.0f, 2.5f};
  r3dRECTI cells;
  EXPECT_EQ(r3dRectToCells(&span, 0, 1, 0, 1, &cells), 3);
  EXPECT_EQ(cells.x1, -1);
  // The far cell is exclusive, and 1.0 lies exactly on a grid line, so it still counts cell 1 and
  // the end becomes 2.
  EXPECT_EQ(cells.x2, 2);
  EXPECT_EQ(cells.y1, 0);
  EXPECT_EQ(cells.y2, 3);
  // A zero step or a huge coordinate stays within the integers.
  r3dRectToCells(&span, 0, 0, 0, 1, &cells);
  EXPECT_EQ(cells.x1, INT32_MIN);
  EXPECT_EQ(cells.x2, INT32_MAX);
  const r3dRECT huge = {-1e30f, 0, 1e30f, 1};
  r3dRectToCells(&huge, 0, 1, 0, 1, &cells);
  EXPECT_EQ(cells.x1, INT32_MIN);
  EXPECT_EQ(cells.x2, INT32_MAX);
}

TEST(RectTest, IntegerRectangles) {
  r3dRECTI r;
  r3dRectIReset(&r);
  EXPECT_EQ(r.x1, INT32_MAX);
  EXPECT_EQ(r.x2, INT32_MIN);
  const r2dVI p = {3, 4};
  r3dRectIAddPoint(&r, &p);
  EXPECT_EQ(r.x1, 3);
  EXPECT_EQ(r.y1, 4);
  EXPECT_EQ(r.x2, 4);
  EXPECT_EQ(r.y2, 5);
  const r2dVI pts[] = {{0, 0}, {5, -2}, {1, 7}};
  r3dRectIOfPoints(pts, 3, &r);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.y1, -2);
  EXPECT_EQ(r.x2, 6);
  EXPECT_EQ(r.y2, 8);
  EXPECT_EQ(r3dRectIHasSize(&r, 6), 1);
  EXPECT_EQ(r3dRectIHasSize(&r, 7), 0);
  r3dRectIInflate(&r, 2);
  EXPECT_EQ(r.x1, -2);
  EXPECT_EQ(r.y2, 10);
  // One past INT32_MAX would overflow, so the far edge saturates, and inflating afterwards keeps
  // it there.
  const r2dVI top = {INT32_MAX, INT32_MAX};
  r3dRectIAddPoint(&r, &top);
  EXPECT_EQ(r.x2, INT32_MAX);
  r3dRectIInflate(&r, 5);
  EXPECT_EQ(r.y2, INT32_MAX);
}

}  // namespace
