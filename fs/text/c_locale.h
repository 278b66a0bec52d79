#pragma once

#include <cstdint>

// Text is read the same whatever LC_ALL says: numbers and character classes
// follow the C locale through one locale object, never the process locale.
// The number forms keep the 32-bit ranges of the file formats and saturate
// as a 32-bit strtol or strtoul does.
namespace fs::text {

bool isSpace(char c);
bool isDigit(char c);
bool isAlpha(char c);
bool isXDigit(char c);

// base as strtol: 0, or 2 to 36. end receives the first character not used
// (text itself when nothing was converted).
std::int32_t toInt32(const char* text, const char** end, int base);
std::uint32_t toUInt32(const char* text, const char** end, int base);
double toDouble(const char* text, const char** end);

}  // namespace fs::text
