/*
 * Converts between dialog units and pixels through one rounding division, with the dialog font's
 * metrics as the base.
 */
#include "setup/toolkit/dialog_units.h"

#include <cstdlib>

namespace wcc {

int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long product = static_cast<long long>(a) * b;
  long long divisor = c;
  bool negative = (product < 0) != (divisor < 0);
  long long p = std::llabs(product), d = std::llabs(divisor);
  // Half the divisor is added to the magnitude and the sign put back last: for -7 * 6 / 4, (42 +
  // 2) / 4 is 11, so -10.5 gives -11.
  long long q = (p + d / 2) / d;
  return static_cast<int>(negative ? -q : q);
}

DIALOG_BASE DialogBase() {
  platform::ui::FontMetrics m = platform::ui::fontMetrics(platform::ui::FontRole::Dialog);
  return DIALOG_BASE{m.averageWidth, m.height};
}

RECT MapDialogRect(const DIALOG_BASE& base, const RECT& u) {
  return RECT{mulDiv(u.left, base.width, 4), mulDiv(u.top, base.height, 8), mulDiv(u.right, base.width, 4),
              mulDiv(u.bottom, base.height, 8)};
}

int PixelsToDialogUnitsX(const DIALOG_BASE& base, int pixels) { return mulDiv(pixels, 4, base.width); }
int PixelsToDialogUnitsY(const DIALOG_BASE& base, int pixels) { return mulDiv(pixels, 8, base.height); }

}  // namespace wcc
