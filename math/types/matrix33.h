#pragma once

namespace math {

// 3x3 floats row after row.
struct Matrix33 {
  float m[3][3];

  static float determinant(const float m[9]);
};

static_assert(sizeof(Matrix33) == 36);

}  // namespace math
