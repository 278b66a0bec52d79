/*
 * Builds one text from strings and numbers in a buffer the caller owns and returns that same
 * pointer. Each overload passes its arguments in order to join, which sets up a Joiner and adds
 * the parts from left to right. Numbers are printed to a small local text first and then added as
 * strings, so one size check covers all parts.
 */
#include "core/vel/concat.h"

#include <cstdio>
#include <cstring>

namespace vel {

namespace {

struct Joiner {
  char* buffer;
  std::size_t remaining;
  std::size_t length = 0;

  // With capacity 0 the buffer is not touched, and remaining stays 0, so no later add can write.
  Joiner(char* b, std::size_t capacity) : buffer(b), remaining(capacity) {
    if (capacity) buffer[0] = '\0';
  }
  void add(const char* text) {
    if (!text) return;
    std::size_t n = std::strlen(text);
    // Equality is refused too, because the terminator needs a byte: with 4 remaining, "abc" goes
    // in and leaves 1, while "abcd" does not.
    if (n == 0 || n >= remaining) return;
    std::memcpy(buffer + length, text, n + 1);
    length += n;
    remaining -= n;
  }
  void add(int v) {
    char t[16];
    std::snprintf(t, sizeof t, "%d", v);
    add(t);
  }
  void add(float v) {
    // The largest float prints 39 digits, which with sign, point and six decimals makes 47
    // characters.
    char t[64];
    std::snprintf(t, sizeof t, "%.6f", static_cast<double>(v));
    add(t);
  }
};

template <typename... Parts>
char* join(char* buffer, std::size_t capacity, Parts... parts) {
  Joiner j(buffer, capacity);
  (j.add(parts), ...);
  return buffer;
}

}  // namespace

char* concatStrings(char* b, std::size_t c, const char* t1, const char* t2, const char* t3, const char* t4,
                    const char* t5, const char* t6, const char* t7) {
  return join(b, c, t1, t2, t3, t4, t5, t6, t7);
}
char* concatStrings(char* b, std::size_t c, const char* t1, int i1, const char* t2, const char* t3) {
  return join(b, c, t1, i1, t2, t3);
}
char* concatStrings(char* b, std::size_t c, const char* t1, int i1, const char* t2, int i2, const char* t3) {
  return join(b, c, t1, i1, t2, i2, t3);
}
char* concatStrings(char* b, std::size_t c, const char* t1, float f1, const char* t2, const char* t3) {
  return join(b, c, t1, f1, t2, t3);
}
char* concatStrings(char* b, std::size_t c, const char* t1, float f1, const char* t2, float f2, const char* t3) {
  return join(b, c, t1, f1, t2, f2, t3);
}
char* concatStrings(char* b, std::size_t c, const char* t1, int i1, const char* t2, int i2, const char* t3, int i3,
                    const char* t4) {
  return join(b, c, t1, i1, t2, i2, t3, i3, t4);
}
char* concatStrings(char* b, std::size_t c, const char* t1, int i1, const char* t2, float f1, const char* t3,
                    const char* t4) {
  return join(b, c, t1, i1, t2, f1, t3, t4);
}

}  // namespace vel
