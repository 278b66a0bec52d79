#pragma once

#include <cstddef>
#include <cstdint>

namespace cstl {

// Text of at most N - 1 characters in place, always terminated; longer
// texts are cut.
template <std::uint32_t N, typename C = char>
struct StringF {
  static_assert(N >= 1);

  StringF() = default;
  explicit StringF(const C* text) { assign(text); }

  void assign(const C* text) {
    std::uint32_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i) chars[i] = text[i];
    for (std::uint32_t k = i; k < N; ++k) chars[k] = 0;
  }
  void clear() { assign(nullptr); }
  const C* c_str() const { return chars; }

  C chars[N] = {};
};

}  // namespace cstl
