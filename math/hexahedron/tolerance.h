#pragma once

#include "math/types/vector4.h"

namespace math {

// x, then y, compared only when they differ by more than the tolerance; z
// exactly. Not a strict weak order (nearness is not transitive): never hand it
// to a sort.
struct LessWithinTolerance {
  float tol;
  bool operator()(const Vector4& p, const Vector4& q) const;
};

// x, y and z each within the tolerance (inclusive).
struct EqualWithinTolerance {
  float tol;
  bool operator()(const Vector4& p, const Vector4& q) const;
};

// Drops every point equal within tol to the last kept point before it;
// returns the new end.
Vector4* uniqueWithinTolerance(Vector4* first, Vector4* last, float tol);

bool equal3Exact(const Vector4& a, const Vector4& b);

}  // namespace math
