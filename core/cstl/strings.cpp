#include "core/cstl/strings.h"

namespace cstl {

namespace {
// Bytes compare as signed 8-bit values, as a signed char would: the order of
// names with bytes above 0x7F depends on it.
inline int sb(char c) { return static_cast<signed char>(c); }
}  // namespace

int strCompare(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  if (*a == *b) return 0;
  return sb(*a) < sb(*b) ? -1 : 1;
}

int compareStrings(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  if (*a == '\0') return 0;
  return sb(*a) < sb(*b) ? -1 : 1;
}

int compareNoCaseN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char ca = foldAscii(a[i]);
    char cb = foldAscii(b[i]);
    if (ca != cb || ca == '\0') return sb(ca) - sb(cb);
  }
  return 0;
}

int compareNoCase(const char* a, const char* b) { return compareNoCaseN(a, b, static_cast<std::size_t>(-1)); }

char* copyString(char* dst, const char* src) {
  char* d = dst;
  while ((*d++ = *src++) != '\0') {
  }
  return dst;
}

char* copyStringBounded(char* dst, const char* src, std::size_t size) {
  std::size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst;
}

}  // namespace cstl
