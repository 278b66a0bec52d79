/*
 * Tests the point, aim and stretch constraints and the matrix and quaternion functions beside
 * them. A constraint records its rest state from the two nodes when it is constructed, so the
 * nodes are placed and updated first, and the target is moved only afterwards. apply() then
 * changes the driven node's local matrix; its world matrix has to be updated before it is read.
 * Matrices act on row vectors, with the position in the fourth row.
 */
#include "game/constraints/constraint.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "game/constraints/constraint_math.h"

namespace game {
namespace {

math::Matrix44 translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// The rows are the images of the axes. A quarter turn has c = 0 and s = 1, so x goes to (0, 0, -1)
// and z to (1, 0, 0).
math::Matrix44 rotationY(float radians, float x, float y, float z) {
  float c = std::cos(radians), s = std::sin(radians);
  return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {x, y, z, 1}}};
}

// A parent carrying a driven node, and a target elsewhere.
struct Rig {
  gfx::SceneNode parent, driven, target;
  explicit Rig(const math::Matrix44& parentLocal, const math::Matrix44& drivenLocal, const math::Matrix44& targetLocal,
               bool withParent = true) {
    parent.local = parentLocal;
    driven.local = drivenLocal;
    target.local = targetLocal;
    if (withParent) driven.attachTo(&parent, true);
    update();
  }
  // Brings all world matrices up to date. An attached driven node is reached through its parent;
  // without a parent it is a root and needs its own update.
  void update() {
    parent.forceUpdateSubtree();
    target.forceUpdateSubtree();
    if (!driven.parent) driven.forceUpdateSubtree();
  }
  // Replaces only the position and keeps the target's rotation and scale.
  void moveTarget(float x, float y, float z) {
    target.local.m[3][0] = x, target.local.m[3][1] = y, target.local.m[3][2] = z;
    update();
  }
};

void expectNear(const math::Vector4& a, const math::Vector4& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ConstraintTest, APointConstraintWithoutParentPutsTheNodeExactlyAtTargetPlusOffset) {
  Rig rig(translation(0, 0, 0), translation(1.5f, 2, -3), translation(4, 0.25f, 1), false);
  PointConstraint c(&rig.target, &rig.driven);
  rig.moveTarget(-7, 3, 9.5f);
  c.apply();
  // The comparison is exact, as there is no parent transform to bring in rounding. The offset is
  // driven minus target at construction, (-2.5, 1.75, -4), so the node lands at (-9.5, 4.75, 5.5).
  EXPECT_EQ(rig.driven.local.m[3][0], -7 + c.offset.x);
  EXPECT_EQ(rig.driven.local.m[3][1], 3 + c.offset.y);
  EXPECT_EQ(rig.driven.local.m[3][2], 9.5f + c.offset.z);
}

TEST(ConstraintTest, APointConstraintUnderATurnedParentKeepsTheWorldOffset) {
  Rig rig(rotationY(0.7f, 10, 0, 5), translation(1, 2, 3), translation(-2, 1, 0));
  PointConstraint c(&rig.target, &rig.driven);
  // The offset is taken in world space before the move. Under a turned parent, adding it straight
  // to the local position would put the node elsewhere.
  math::Vector4 offset = cmath::subtract(cmath::row(rig.driven.world, 3), cmath::row(rig.target.world, 3));
  rig.moveTarget(5, -1, 2);
  c.apply();
  rig.update();
  expectNear(cmath::row(rig.driven.world, 3), cmath::add(cmath::row(rig.target.world, 3), offset));
}

TEST(ConstraintTest, AnAimConstraintTurnsTheNodeAfterItsTarget) {
  // Made looking along its third axis at the target: it keeps looking at it.
  Rig rig(translation(0, 0, 0), translation(0, 0, 0), translation(0, 0, 10), false);
  AimConstraint c(&rig.target, &rig.driven);
  rig.moveTarget(10, 0, 0);
  c.apply();
  rig.driven.forceUpdateSubtree();
  // The target now lies along x, so the third row, the axis that looks at it, becomes x while the
  // second row stays upright.
  expectNear(cmath::row(rig.driven.world, 2), {1, 0, 0, 0});
  expectNear(cmath::row(rig.driven.world, 1), {0, 1, 0, 0});
}

TEST(ConstraintTest, AnAimConstraintUnderATurnedParentKeepsItsWorldTurnWhileTheTargetStays) {
  math::Matrix44 tilted = rotationY(-0.4f, 1, 2, 3);
  tilted.m[1][2] = 0.0f;
  Rig rig(rotationY(0.7f, 3, 0, 0), tilted, translation(-4, 1, 6));
  AimConstraint c(&rig.target, &rig.driven);
  math::Matrix44 before = rig.driven.world;
  math::Matrix44 scrambled = rig.driven.local;
  // Clearing the rotation rows means the turn seen after apply() can only come from what the
  // constraint recorded, not from what was left in the node.
  for (int i = 0; i < 3; ++i) cmath::setRow(scrambled, i, {0, 0, 0, 0});
  rig.driven.setLocalMatrix(scrambled);
  rig.update();
  c.apply();
  rig.update();
  for (int i = 0; i < 4; ++i) expectNear(cmath::row(rig.driven.world, i), cmath::row(before, i), 1e-4f);
}

TEST(ConstraintTest, TheEdgeCasesOfTheConstraints) {
  const struct {
    const char* what;
    float targetX, targetY, targetZ;
  } above[] = {{"straight above", 0, 5, 0}, {"straight below", 0, -5, 0}};
  for (const auto& c : above) {
    SCOPED_TRACE(c.what);
    // Here the aim direction is parallel to the y axis, so the two give no sideways direction. The
    // first row must then be exactly zero, and nothing may become NaN.
    math::Matrix44 frame = aimFrame(translation(0, 0, 0), {c.targetX, c.targetY, c.targetZ, 0});
    for (int j = 0; j < 4; ++j) EXPECT_EQ(frame.m[0][j], 0.0f);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(frame.m[i][j]));
  }

  // A reach equal to the rest length gives scale 1 whatever the scale was.
  math::Matrix44 scaled = translation(0, 0, 0);
  scaled.m[2][2] = 3.0f;
  Rig stretch(translation(0, 0, 0), scaled, translation(0, 0, 6), false);
  StretchConstraint s(&stretch.target, &stretch.driven);
  EXPECT_FLOAT_EQ(s.restLength, 6.0f);
  s.apply();
  EXPECT_FLOAT_EQ(cmath::rowLength(stretch.driven.local, 2), 1.0f);
  // The target twice as far: scale 2 along the third axis, the rest unchanged.
  stretch.moveTarget(0, 0, 12);
  // The first apply() changed the local matrix, so the world matrix is refreshed before the reach
  // is measured again.
  stretch.driven.forceUpdateSubtree();
  s.apply();
  EXPECT_FLOAT_EQ(cmath::rowLength(stretch.driven.local, 2), 2.0f);
  EXPECT_FLOAT_EQ(cmath::rowLength(stretch.driven.local, 0), 1.0f);

  // A rest length of 0 never changes the node.
  Rig still(translation(0, 0, 0), translation(0, 0, 0), translation(0, 3, 0), false);
  // The target is 3 away, but straight up, with no part along the node's third axis, so the rest
  // length is 0. A scale of reach over rest would divide by it, so apply() has to leave the node
  // alone.
  StretchConstraint zero(&still.target, &still.driven);
  EXPECT_EQ(zero.restLength, 0.0f);
  math::Matrix44 before = still.driven.local;
  still.moveTarget(0, 0, 8);
  zero.apply();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(still.driven.local.m[i][j], before.m[i][j]);
}

TEST(ConstraintTest, TheKindsNameThemselvesByTheCrcOfTheirNames) {
  gfx::SceneNode a, b;
  PointConstraint p(&a, &b);
  AimConstraint aim(&a, &b);
  StretchConstraint s(&a, &b);
  EXPECT_EQ(p.typeId(), datacompile::rttiDefOf<PointConstraint>());
  EXPECT_EQ(aim.typeId(), datacompile::rttiDefOf<AimConstraint>());
  EXPECT_EQ(s.typeId(), datacompile::rttiDefOf<StretchConstraint>());
}

TEST(ConstraintMathTest, RigidInversesAgreeWithEigen) {
  // A fixed seed gives the same hundred transforms on each run of the same build.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f), shift(-50, 50);
  for (int n = 0; n < 100; ++n) {
    Eigen::Matrix3f r = (Eigen::AngleAxisf(angle(random), Eigen::Vector3f::UnitX()) *
                         Eigen::AngleAxisf(angle(random), Eigen::Vector3f::UnitY()) *
                         Eigen::AngleAxisf(angle(random), Eigen::Vector3f::UnitZ()))
                            .toRotationMatrix();
    // Row vectors: the engine's matrix is the transpose of Eigen's column form.
    Eigen::Matrix4f e = Eigen::Matrix4f::Identity();
    e.topLeftCorner<3, 3>() = r;
    e.topRightCorner<3, 1>() = Eigen::Vector3f(shift(random), shift(random), shift(random));
    math::Matrix44 m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m.m[i][j] = e(j, i);
    math::Matrix44 inverse = cmath::inverseRigid(m);
    Eigen::Matrix4f expected = e.inverse();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(inverse.m[i][j], expected(j, i), 1e-3f);
  }
}

TEST(ConstraintMathTest, QuaternionsRotateAsTheHamiltonProductSays) {
  math::Vector4 axis{0, 1, 0, 0};
  // A quarter turn about y takes x to -z, the same sense as rotationY; multiplied by itself it is
  // a half turn and takes x to -x.
  math::Quaternion q = cmath::fromAxisAngle(axis, 1.5707963f);
  math::Vector4 turned = cmath::rotate(q, {1, 0, 0, 0});
  expectNear(turned, {0, 0, -1, 0});
  math::Quaternion twice = cmath::multiply(q, q);
  expectNear(cmath::rotate(twice, {1, 0, 0, 0}), {-1, 0, 0, 0});
  math::Quaternion back = cmath::multiply(q, cmath::inverse(q));
  EXPECT_NEAR(back.w, 1.0f, 1e-5f);
  // A zero vector has no direction; it must come back as exactly zero instead of being divided by
  // its length.
  expectNear(cmath::normalize({0, 0, 0, 0}), {0, 0, 0, 0}, 0.0f);
  math::Matrix44 m = translation(1, 2, 3);
  // This leans the third row toward x, giving it a dot product of 0.2 with the first, which
  // orthonormalize() has to bring back to 0.
  m.m[2][0] = 0.2f;
  cmath::orthonormalize(m);
  EXPECT_NEAR(cmath::dot(cmath::row(m, 0), cmath::row(m, 2)), 0.0f, 1e-5f);
  EXPECT_NEAR(cmath::rowLength(m, 1), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace game
