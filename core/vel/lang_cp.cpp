/*
 * Converts between single-byte text and UTF-16 through a table of 256 units. The constructor
 * copies the table and sorts a reversed copy of it, so decoding is a plain index and encoding a
 * binary search. convertAnsiToWide decodes through one shared page, which globalCodePage builds on
 * its first call.
 */
#include "core/vel/lang_cp.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vel {

namespace {

// 0x80 to 0x9F of Windows-1252; 0 where the page defines nothing.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Cp1252Table {
  char16_t units[256];
  Cp1252Table() {
    // Each byte first stands for itself, then 0x80 to 0x9F are overwritten: 0xE9 stays 0x00E9,
    // 0x80 becomes 0x20AC.
    for (int b = 0; b < 256; ++b) units[b] = static_cast<char16_t>(b);
    for (int b = 0; b < 32; ++b) units[0x80 + b] = kHighControls[b];
  }
};

}  // namespace

LANG_CP::LANG_CP(const char16_t (&table)[256], char defaultChar) : default_(defaultChar) {
  std::memcpy(table_, table, sizeof table_);
  for (int b = 0; b < 256; ++b) reverse_[b] = {table_[b], static_cast<std::uint8_t>(b)};
  std::sort(std::begin(reverse_), std::end(reverse_), [](const Reverse& a, const Reverse& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.byte < b.byte;
  });
}

int LANG_CP::ToUnicode(const char* text, char16_t* buffer, int count) const {
  if (!text || !buffer || count < 1) return -1;
  int n = 0;
  while (n < count - 1) {
    // Where char is signed, byte 0x80 would index the table at -128 without the cast.
    char16_t u = table_[static_cast<std::uint8_t>(text[n])];
    // A byte the table maps to 0 ends the text just as a terminator does.
    if (u == 0) break;
    buffer[n++] = u;
  }
  buffer[n] = 0;
  // The last unit is written even after a short text, so count must not exceed the real size of
  // the buffer.
  buffer[count - 1] = 0;
  return n;
}

bool LANG_CP::byteOf(char16_t unit, char* out) const {
  const Reverse* at = std::lower_bound(std::begin(reverse_), std::end(reverse_), unit,
                                       [](const Reverse& r, char16_t u) { return r.unit < u; });
  if (at == std::end(reverse_) || at->unit != unit) return false;
  *out = static_cast<char>(at->byte);
  return true;
}

int LANG_CP::FromUnicode(const char16_t* text, char* buffer, int count) const {
  if (!text || !buffer || count < 1) return 0;
  int n = 0;
  for (; n < count - 1 && text[n] != 0; ++n) {
    if (!byteOf(text[n], &buffer[n])) buffer[n] = default_;
  }
  buffer[n] = '\0';
  buffer[count - 1] = '\0';
  return n;
}

const LANG_CP& globalCodePage() {
  static const Cp1252Table table;
  static const LANG_CP page(table.units, ' ');
  return page;
}

int convertAnsiToWide(const char* text, char16_t* buffer, std::size_t capacity) {
  if (!text || !buffer || capacity < 2) return -1;
  // An odd byte is left over: capacity 7 gives 3 units, two characters and the terminator.
  std::size_t units = capacity / 2;
  int count = units > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(units);
  return globalCodePage().ToUnicode(text, buffer, count);
}

}  // namespace vel
