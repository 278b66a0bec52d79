/*
 * Checks matrices that take world points into a local frame built from axes, from a polygon edge
 * or from a triangle. The axes are the columns of the upper 3x3 and the last row holds the
 * translation, so a point's new coordinates are its dot products with the axes, measured from the
 * origin. Two helpers serve the tests: one applies a matrix to a point, the other reads an axis
 * back.
 */
#include "math/r3d/frame.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <cmath>

#include "shapes.h"

namespace {

r3dV apply(const r3dMATR& m, const r3dV& p) {
  r3dV r;
  // Row vector times matrix. Indexing from r.x relies on x, y and z lying next to each other in
  // r3dV.
  for (int c = 0; c < 3; ++c) (&r.x)[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  return r;
}

using shapes::expectNear;

r3dV column(const r3dMATR& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

TEST(FrameTest, FromAxesMapsTheOriginToZero) {
  const r3dV o = {1, 2, 3}, x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
  r3dMATR m;
  ASSERT_EQ(r3dMatrixFromAxes(&o, &x, &y, &z, &m), &m);
  expectNear(apply(m, {1, 2, 3}), {0, 0, 0});
  expectNear(apply(m, {2, 2, 3}), {1, 0, 0});
  EXPECT_EQ(m.m[0][3], 0);
  EXPECT_EQ(m.m[3][3], 1);
}

TEST(FrameTest, FromAxesCompletesOneMissingAxis) {
  const r3dV o = {0, 0, 0}, x = {0, 1, 0}, y = {0, 0, 1}, z = {1, 0, 0};
  r3dMATR m;
  r3dMatrixFromAxes(&o, &x, &y, nullptr, &m);
  expectNear(column(m, 2), {1, 0, 0});  // X x Y
  r3dMatrixFromAxes(&o, nullptr, &y, &z, &m);
  expectNear(column(m, 0), {0, 1, 0});  // Y x Z
  r3dMatrixFromAxes(&o, &x, nullptr, &z, &m);
  expectNear(column(m, 1), {0, 0, 1});  // Z x X
  // Only one axis can be derived from the others; with two missing the call returns null instead
  // of the matrix.
  EXPECT_EQ(r3dMatrixFromAxes(&o, &x, nullptr, nullptr, &m), nullptr);
}

TEST(FrameTest, OrthonormalFrameIsTheInverseOfItsPlacement) {
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  const r3dV o = {3, -1, 2}, x = {c, 0, -s}, y = {0, 1, 0}, z = {s, 0, c};
  r3dMATR m;
  r3dMatrixFromAxes(&o, &x, &y, &z, &m);
  // GLM's column-vector placement: axes as columns, origin as the last column.
  glm::mat4 place(glm::vec4(x.x, x.y, x.z, 0), glm::vec4(y.x, y.y, y.z, 0), glm::vec4(z.x, z.y, z.z, 0),
                  glm::vec4(o.x, o.y, o.z, 1));
  glm::mat4 inv = glm::inverse(place);
  // Indices are not swapped: GLM's inv[r] is a column, which matches row r of a row-vector matrix.
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(m.m[r][col], inv[r][col], 1e-5f);
}

TEST(FrameTest, FromPolygonEdge) {
  r3dPOLY poly = {2, {{1, 0, 1}, {3, 0, 1}}};
  const r3dV up = {0, 1, 0};
  r3dMATR m;
  ASSERT_EQ(r3dMatrixFromPolygonEdge(&poly, &up, &m), &m);
  expectNear(column(m, 0), {1, 0, 0});
  expectNear(column(m, 1), up);
  expectNear(column(m, 2), {0, 0, 1});  // X x up
  // The frame's origin is the first vertex, not the middle of the edge: x is 2 - 1 = 1.
  expectNear(apply(m, {2, 5, 1}), {1, 5, 0});

  // An edge of zero length has no direction, so X and Z come out zero while the up vector is
  // copied without being normalized.
  poly.v[1] = poly.v[0];
  const r3dV odd = {0, 2, 0};
  r3dMatrixFromPolygonEdge(&poly, &odd, &m);
  expectNear(column(m, 0), {0, 0, 0});
  expectNear(column(m, 1), odd);
  expectNear(column(m, 2), {0, 0, 0});
}

TEST(FrameTest, FromTriangleSeesAboveAsPositiveY) {
  // Counter-clockwise seen from above (+y): the right-hand normal points up.
  const r3dV p0 = {0, 0, 0}, p1 = {0, 0, 2}, p2 = {2, 0, 0};
  r3dMATR m;
  r3dMatrixFromTriangle(&p0, &p1, &p2, &m);
  expectNear(column(m, 1), {0, 1, 0});
  EXPECT_GT(apply(m, {0.5f, 3, 0.5f}).y, 0);
  // X runs from p0 towards p1, so one unit along z becomes x = 1.
  expectNear(apply(m, {0, 0, 1}), {1, 0, 0});
  EXPECT_EQ(m.m[0][3], 0);
  EXPECT_EQ(m.m[3][3], 1);
}

}  // namespace
