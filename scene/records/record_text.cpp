/*
 * Bounded text helpers that leave their buffers terminated, which lets appendIndex find the end
 * with strlen.
 */
#include "scene/records/record_text.h"

#include <cstdio>
#include <cstring>

namespace sei {

void FieldPath::set(const char* name) { copyText(text_, name, kCapacity); }

void FieldPath::appendIndex(int index) {
  std::size_t used = std::strlen(text_);
  std::snprintf(text_ + used, kCapacity - used, "[%d]", index);
}

bool copyText(char* destination, const char* source, std::size_t size) {
  if (!destination || size == 0) return false;
  destination[0] = '\0';
  if (!source || !*source) return false;
  // With size 4, "abcdef" gives n = 3 and leaves "abc"; the source is not read past that.
  std::size_t n = strnlen(source, size - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return n > 0;
}

bool textEquals(const char* a, const char* b) {
  // True only when both are null.
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace sei
