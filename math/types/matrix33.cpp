/*
 * Expands a 3x3 determinant directly from nine floats, entry m[3 * row + column].
 */
#include "math/types/matrix33.h"

namespace math {

// Rule of Sarrus.
float Matrix33::determinant(const float m[9]) {
  return m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] - m[2] * m[4] * m[6] - m[0] * m[5] * m[7] -
         m[1] * m[3] * m[8];
}

}  // namespace math
