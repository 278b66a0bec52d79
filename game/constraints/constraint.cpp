/*
 * Ties a driven node to a target in three ways: following its position, turning towards it or
 * stretching to it. Each constructor measures how the two nodes stand at that moment and stores
 * the result; apply() measures the target again and rewrites part of the driven node's local
 * matrix from it. Matrices act on row vectors, so a world result enters the parent's space by a
 * multiplication with the parent's inverse on the right. That inverse is the rigid one, so the
 * parent's world matrix must hold no scale.
 */
#include "game/constraints/constraint.h"

#include "datacompile/rtti/rtti_table.h"
#include "game/constraints/constraint_math.h"

namespace game {

namespace {

std::uint32_t idOf(const char* name) { return datacompile::makeRttiDef(name); }

math::Vector4 position(const gfx::SceneNode& node) { return cmath::row(node.world, 3); }

}  // namespace

std::uint32_t Constraint::typeId() const { return idOf(kRttiName); }
std::uint32_t PointConstraint::typeId() const { return idOf(kRttiName); }
std::uint32_t AimConstraint::typeId() const { return idOf(kRttiName); }
std::uint32_t StretchConstraint::typeId() const { return idOf(kRttiName); }

math::Matrix44 aimFrame(const math::Matrix44& from, const math::Vector4& to) {
  const math::Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
  math::Vector4 at = cmath::row(from, 3);
  math::Vector4 d = cmath::normalize(cmath::subtract(to, at));
  math::Vector4 x = cmath::normalize(cmath::cross(up, d));
  // With d parallel to up, x is zero, and y, being crossed from it, is zero as well.
  math::Vector4 y = cmath::normalize(cmath::cross(d, x));
  return {{{x.x, x.y, x.z, 0.0f}, {y.x, y.y, y.z, 0.0f}, {d.x, d.y, d.z, 0.0f}, {at.x, at.y, at.z, 1.0f}}};
}

float stretchReach(const gfx::SceneNode& driven, const gfx::SceneNode& target) {
  math::Vector4 axis = cmath::normalize(cmath::row(driven.world, 2));
  return cmath::dot(axis, cmath::subtract(position(target), position(driven)));
}

PointConstraint::PointConstraint(gfx::SceneNode* target, gfx::SceneNode* driven) : Constraint(target, driven) {
  offset = cmath::subtract(position(*driven), position(*target));
  offset.w = 0.0f;
}

void PointConstraint::apply() {
  math::Vector4 p = cmath::add(position(*target), offset);
  // The sum is a world position, but the local matrix wants it relative to the parent.
  if (driven->parent) p = cmath::transformPoint(p, cmath::inverseRigid(driven->parent->world));
  math::Matrix44 local = driven->local;
  cmath::setRow(local, 3, p);
  driven->setLocalMatrix(local);
}

AimConstraint::AimConstraint(gfx::SceneNode* target, gfx::SceneNode* driven) : Constraint(target, driven) {
  offset = cmath::multiply(driven->world, cmath::inverseRigid(aimFrame(driven->world, position(*target))));
}

void AimConstraint::apply() {
  math::Matrix44 a = aimFrame(driven->world, position(*target));
  math::Vector4 r[3];
  for (int i = 0; i < 3; ++i) {
    // Row i of offset times the aim frame, without the position. An unturned node at the origin
    // with its target at (0, 0, 5) stores an identity offset; once the target is at (5, 0, 0), its
    // third row becomes (1, 0, 0).
    r[i] = cmath::add(cmath::add(cmath::scale(cmath::row(a, 0), offset.m[i][0]), cmath::scale(cmath::row(a, 1), offset.m[i][1])),
                      cmath::scale(cmath::row(a, 2), offset.m[i][2]));
  }
  if (driven->parent) {
    math::Matrix44 inverse = cmath::inverseRigid(driven->parent->world);
    for (math::Vector4& v : r) {
      v = cmath::add(cmath::add(cmath::scale(cmath::row(inverse, 0), v.x), cmath::scale(cmath::row(inverse, 1), v.y)),
                     cmath::scale(cmath::row(inverse, 2), v.z));
    }
  }
  math::Matrix44 local = driven->local;
  for (int i = 0; i < 3; ++i) cmath::setRow(local, i, r[i]);
  driven->setLocalMatrix(local);
}

StretchConstraint::StretchConstraint(gfx::SceneNode* target, gfx::SceneNode* driven)
    : Constraint(target, driven), restLength(stretchReach(*driven, *target)) {}

void StretchConstraint::apply() {
  if (restLength == 0.0f) return;
  // Dividing by the present length keeps repeated calls from building up: rest 2 and reach 3 give
  // s = 1.5 at length 1, then s = 1 at length 1.5.
  float s = stretchReach(*driven, *target) / restLength / cmath::rowLength(driven->local, 2);
  math::Matrix44 local = driven->local;
  for (int j = 0; j < 3; ++j) local.m[2][j] *= s;
  driven->setLocalMatrix(local);
}

}  // namespace game
