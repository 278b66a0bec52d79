/*
 * Measures, copies and allocates zero-terminated UTF-16 texts, with lengths counted in char16_t
 * units and without the terminator.
 */
#include "core/txtparam/wide_string.h"

#include <cstring>
#include <new>

namespace txtparam {

// Needs a non-null text; a surrogate pair counts as 2.
std::size_t wideLength(const char16_t* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

char16_t* wideCopy(char16_t* dst, const char16_t* src) {
  // The two ranges must not overlap, and dst needs room for the terminator too.
  std::memcpy(dst, src, (wideLength(src) + 1) * sizeof(char16_t));
  return dst;
}

char16_t* wideCopyBounded(char16_t* dst, const char16_t* src, std::size_t count) {
  std::size_t n = 0;
  // One place is held back for the terminator: count 4 copies at most 3 units, and may split a
  // surrogate pair.
  for (; n + 1 < count && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
  return dst;
}

// The global array operators allocate from the system default pool with
// alignment 16.
char16_t* wideAllocate(std::size_t length) { return new (std::nothrow) char16_t[length + 1]; }

void wideFree(char16_t* text) { delete[] text; }

char16_t* wideDuplicate(const char16_t* text) {
  if (!text) return nullptr;
  char16_t* copy = wideAllocate(wideLength(text));
  return copy ? wideCopy(copy, text) : nullptr;
}

}  // namespace txtparam
