#include "math/types/matrix44.h"

#include <cmath>

#include "math/types/matrix33.h"

namespace math {

float Matrix44::minorDeterminant(const float m[4][4], const int rows[3], const int cols[3]) {
  float s[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s[r * 3 + c] = m[rows[r]][cols[c]];
  return Matrix33::determinant(s);
}

bool Matrix44::inverseChecked(const float m[4][4], float out[4][4]) {
  static constexpr int kUpper[3] = {0, 1, 2};
  float det = minorDeterminant(m, kUpper, kUpper) * m[3][3];
  if (std::fabs(det) < 1e-12f) return false;
  float r[4][4];
  for (int i = 0; i < 4; ++i) {
    int rows[3];
    for (int k = 0, n = 0; k < 4; ++k)
      if (k != i) rows[n++] = k;
    for (int j = 0; j < 4; ++j) {
      int cols[3];
      for (int k = 0, n = 0; k < 4; ++k)
        if (k != j) cols[n++] = k;
      float sign = (i + j) % 2 ? -1.0f : 1.0f;
      r[j][i] = sign * minorDeterminant(m, rows, cols) / det;
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
  return true;
}

bool Matrix44::tryInverse(const float m[4][4], float out[4][4]) { return inverseChecked(m, out); }

}  // namespace math
