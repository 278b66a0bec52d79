#pragma once

#include <cstddef>
#include <cstdint>

namespace vel {

// A code page: the UTF-16 unit of each byte value, and the byte that stands
// in for units the page cannot hold.
class LANG_CP {
 public:
  LANG_CP(const char16_t (&table)[256], char defaultChar);
  virtual ~LANG_CP() = default;

  // Byte by byte through the table, at most count units, stopping after a
  // zero; unit count - 1 is always 0. The length of the result, or -1 for a
  // null text or buffer or a count below 1.
  virtual int ToUnicode(const char* text, char16_t* buffer, int count) const;
  // Each unit becomes the first byte whose table entry equals it, else the
  // default character; stops after a zero; byte count - 1 is always 0. The
  // length of the result, 0 for null arguments or a count below 1.
  virtual int FromUnicode(const char16_t* text, char* buffer, int count) const;

  char16_t unit(std::uint8_t byte) const { return table_[byte]; }
  // The first byte whose entry is the unit; false when none is.
  bool byteOf(char16_t unit, char* out) const;
  char defaultChar() const { return default_; }

 private:
  struct Reverse {
    char16_t unit;
    std::uint8_t byte;
  };
  char16_t table_[256];
  // Every byte by its unit, ordered by unit and then byte, so the search
  // finds the first byte of a unit.
  Reverse reverse_[256];
  char default_;
};

// Windows-1252, with the five byte values it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) mapped to 0 and the blank as default character.
const LANG_CP& globalCodePage();

// Converts through the global code page at most capacity / 2 - 1 characters
// and terminates the result; capacity is in bytes. The length of the result,
// -1 for null arguments or a capacity below 2.
int convertAnsiToWide(const char* text, char16_t* buffer, std::size_t capacity);

}  // namespace vel
