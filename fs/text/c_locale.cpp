#include "fs/text/c_locale.h"

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <climits>

namespace fs::text {

namespace {

// Made once and kept for the process: readers on any thread share it.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

bool isSpace(char c) { return isspace_l(byte(c), cLocale()) != 0; }
bool isDigit(char c) { return isdigit_l(byte(c), cLocale()) != 0; }
bool isAlpha(char c) { return isalpha_l(byte(c), cLocale()) != 0; }
bool isXDigit(char c) { return isxdigit_l(byte(c), cLocale()) != 0; }

std::int32_t toInt32(const char* text, const char** end, int base) {
  char* stop = nullptr;
  errno = 0;
  long long value = strtoll_l(text, &stop, base, cLocale());
  *end = stop;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// A 32-bit strtoul negates the magnitude in 32 bits and saturates a magnitude
// that does not fit 32 bits, whatever the sign.
std::uint32_t toUInt32(const char* text, const char** end, int base) {
  char* stop = nullptr;
  errno = 0;
  unsigned long long value = strtoull_l(text, &stop, base, cLocale());
  *end = stop;
  if (errno == ERANGE) return UINT32_MAX;
  const char* p = text;
  while (isSpace(*p)) ++p;
  bool negative = *p == '-' && stop != text;
  unsigned long long magnitude = negative ? 0ull - value : value;
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  std::uint32_t low = static_cast<std::uint32_t>(magnitude);
  return negative ? 0u - low : low;
}

double toDouble(const char* text, const char** end) {
  char* stop = nullptr;
  double value = strtod_l(text, &stop, cLocale());
  *end = stop;
  return value;
}

}  // namespace fs::text
