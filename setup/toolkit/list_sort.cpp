/*
 * Compares list cells as text or numbers for column sorting, and row positions for moving one item
 * by one place.
 */
#include "setup/toolkit/list_sort.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "setup/toolkit/window_helpers.h"

namespace wcc {
namespace {

template <typename T>
int order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

double parseReal(const char* text) {
  // The cells hold numbers the toolkit wrote, read back in the C locale.
  return static_cast<double>(ParseFloatText(text));
}

}  // namespace

int CompareCells(const char* a, const char* b, int kind, bool ascending) {
  if (!a) a = "";
  if (!b) b = "";
  int r = 0;
  switch (kind) {
    case kSortTextNoCase: r = cstl::compareNoCase(a, b); break;
    // strcmp promises only a sign, so its result is reduced to -1, 0 or 1.
    case kSortText: r = order(std::strcmp(a, b), 0); break;
    case kSortInteger: r = order(ParseIntegerText(a), ParseIntegerText(b)); break;
    case kSortReal: r = order(parseReal(a), parseReal(b)); break;
    default: return 0;
  }
  return ascending ? r : -r;
}

int ListViewMoveCompare(int a, int b, int index, bool up) {
  int neighbour = up ? index - 1 : index + 1;
  bool pair = (a == index && b == neighbour) || (a == neighbour && b == index);
  // Only the moving pair is reversed: with index 3 going up, rows 2 and 3 compare as 3 - 2 = 1, so
  // row 3 comes first.
  return pair ? b - a : a - b;
}

}  // namespace wcc
