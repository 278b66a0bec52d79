/*
 * Compares dot products instead of angles, so the test needs neither a division nor an arccosine.
 */
#include "math/enclosing_cone/cone.h"

#include "math/types/vector_ops.h"

namespace math {

bool pointInCone(const Vector4& p, const Cone& cone, float tolerance) {
  Vector4 d = detail::sub(p, cone.apex);
  return detail::dot3(cone.axis, d) >= detail::length3(d) * cone.cosHalfAngle - tolerance;
}

}  // namespace math
