/*
 * Copies vectors and placements between the engine's types and the kit's, component by component,
 * and reads a body's interpolated placement. The fourth component is dropped and written as 0
 * throughout.
 */
#include "game/physics/conversions.h"

#include "platform/physics/world.h"

namespace game::physics {

namespace pp = platform::physics;

pp::Vector4 toHkVector4(const math::Vector3& v) { return {v.x, v.y, v.z, 0}; }
pp::Vector4 toHkVector4(const math::Vector4& v) { return {v.x, v.y, v.z, 0}; }
math::Vector4 toVector4(const pp::Vector4& v) { return {v.x, v.y, v.z, 0}; }

math::Matrix44 toMatrix44(const pp::Transform& transform) {
  // The loop writes three lanes, so the last column keeps the zeros set here; m[3][3] ends as 0,
  // not the 1 of a usual affine matrix.
  math::Matrix44 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
  const pp::Vector4* rows[4] = {&transform.axis[0], &transform.axis[1], &transform.axis[2], &transform.translation};
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = rows[r]->x;
    m.m[r][1] = rows[r]->y;
    m.m[r][2] = rows[r]->z;
  }
  return m;
}

pp::Transform toHkTransform(const math::Matrix44& matrix) {
  pp::Transform t;
  pp::Vector4* rows[4] = {&t.axis[0], &t.axis[1], &t.axis[2], &t.translation};
  for (int r = 0; r < 4; ++r) *rows[r] = {matrix.m[r][0], matrix.m[r][1], matrix.m[r][2], 0};
  return t;
}

pp::Vector4 transformAxis(const math::Matrix44& matrix, int i) {
  // The range test comes first because i indexes axis directly; 3 passes it and is answered from
  // the translation, as axis has no fourth entry used here.
  if (i < 0 || i > 3) return {0, 0, 0, 0};
  pp::Transform t = toHkTransform(matrix);
  return i == 3 ? t.translation : t.axis[i];
}

pp::Transform getInterpolatedTransform(const pp::RigidBody& body) {
  pp::World* world = body.world();
  return world ? world->interpolatedTransform(body) : body.transform();
}

}  // namespace game::physics
