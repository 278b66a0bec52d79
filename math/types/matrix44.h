#pragma once

namespace math {

// 4x4 floats row after row; row vectors, row 3 the translation.
struct alignas(16) Matrix44 {
  float m[4][4];

  // Determinant of the 3x3 submatrix with the given rows and columns.
  static float minorDeterminant(const float m[4][4], const int rows[3], const int cols[3]);
  // Inverse of an affine matrix (fourth column (0, 0, 0, m33)): false, out
  // untouched, when the determinant of the upper 3x3 part times m33 is below
  // 1e-12 in magnitude.
  static bool inverseChecked(const float m[4][4], float out[4][4]);
  static bool tryInverse(const float m[4][4], float out[4][4]);
};

static_assert(sizeof(Matrix44) == 64);

}  // namespace math
