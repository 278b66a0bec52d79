/*
 * Trims by finding the first and last characters to keep and moving that range to the front of the
 * same buffer.
 */
#include "core/vel/trim_spaces.h"

#include <cstring>

namespace vel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void trimSpaces(char* text) {
  if (!text) return;
  char* start = text;
  while (isBlank(*start)) ++start;
  std::size_t length = std::strlen(start);
  while (length > 0 && isBlank(start[length - 1])) --length;
  // The ranges may overlap, which memcpy does not allow. Two blanks, "ab" and a blank give length
  // 2, and the terminator goes to text[2].
  std::memmove(text, start, length);
  text[length] = 0;
}

}  // namespace vel
