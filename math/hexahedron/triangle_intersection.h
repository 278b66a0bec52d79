#pragma once

#include "math/types/plane.h"
#include "math/types/vector4.h"

namespace math {

// 1 when the triangles t1 and t2 (three corners each) cross, with the two
// ends of the crossing segment in segment when it is not null; 0 when they do
// not, and 0 for coplanar triangles. Plane distances below eps count as 0.
int triangleTriangleSegment(const Vector4 t1[3], const Vector4 t2[3], Vector4* segment, float eps);

// The plane through a with the unit normal of (b - a) x (c - a).
void planeFromTriangle(Plane& out, const Vector4& a, const Vector4& b, const Vector4& c);

}  // namespace math
