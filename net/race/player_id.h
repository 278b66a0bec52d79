#pragma once

#include <cstdint>

namespace rk7net {

// A player inside a network game: the CRC-32 of its online-id text, which is
// what the race calls carry and what addresses a client, and the first 20
// characters of that text (unterminated when it has 20 or more).
struct PlayerId {
  static constexpr std::uint32_t kTextSize = 20;

  // The text kept, terminated.
  struct Text {
    char chars[kTextSize + 1];
    const char* c_str() const { return chars; }
  };

  // Zero for a null or empty text; the hash covers the whole text.
  static PlayerId fromText(const char* text);

  Text text() const;

  std::uint32_t hash = 0;
  char chars[kTextSize] = {};
};

}  // namespace rk7net
