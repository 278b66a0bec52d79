/*
 * Writes math values as rows of floats, but only for platforms to which mathAlignment gives an
 * alignment.
 */
#include "datacompile/writer/field_traits_check.h"

namespace datacompile::detail {

int mathAlignment(const PlatformTraits* p) {
  if (!p) return -1;
  switch (p->id) {
    case 2: case 5: case 7: case 8: case 9: return 16;
    case 3: case 4: return 4;
    default: return -1;
  }
}

// A 4 × 3 matrix becomes four rows of 16 bytes, 64 in all; four-column rows get no pad.
void writeMath(const float* values, MathShape shape, const PlatformTraits* p, IPlatformWriter& w) {
  if (mathAlignment(p) < 0) return;
  static constexpr float kPad = 0.0f;
  for (int r = 0; r < shape.rows; ++r) {
    for (int c = 0; c < shape.columns; ++c) w.write4(values + r * shape.columns + c);
    if (shape.columns == 3) w.write4(&kPad);
  }
}

}  // namespace datacompile::detail
