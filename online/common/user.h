#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// The online identity of a player: the online id text from the first byte,
// ended by a zero byte inside the record. All zero is nobody. Cleared, copied
// and tested word by word.
struct User {
  static constexpr std::size_t kSize = 36;
  static constexpr std::size_t kWordCount = kSize / sizeof(std::uint32_t);

  void clear() {
    for (std::uint32_t& w : words) w = 0;
  }
  bool empty() const {
    for (std::uint32_t w : words)
      if (w != 0) return false;
    return true;
  }
  // The record's own bytes, valid while it lives; "" when no zero byte ends
  // the text inside the record, so a reader never runs past it.
  const char* onlineId() const;

  std::uint32_t words[kWordCount];
};

static_assert(sizeof(User) == User::kSize);

}  // namespace common
