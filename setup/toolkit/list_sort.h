#pragma once

// How list rows compare: the orders the list view's column sort and item move use.
namespace wcc {

enum SORT_KIND : int {
  kSortTextNoCase = 0,  // letter case of A to Z ignored
  kSortText = 1,        // byte by byte
  kSortInteger = 2,
  kSortReal = 3
};

// Negative, 0 or positive as a sorts before, with or after b; ascending or not.
// Numbers are compared, never subtracted, and equal values answer 0.
int CompareCells(const char* a, const char* b, int kind, bool ascending);
// The order that swaps the row at index with its neighbour above (up) or below.
int ListViewMoveCompare(int a, int b, int index, bool up);

}  // namespace wcc
