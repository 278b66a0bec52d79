#pragma once

#include <cstdint>

namespace cstl {

// A fixed array of N elements held inside its owner, as compiled data stores
// names and small tables.
template <typename T, std::uint32_t N>
struct ArrayCompile {
  static constexpr std::uint32_t size() { return N; }
  T& operator[](std::uint32_t i) { return items[i]; }
  const T& operator[](std::uint32_t i) const { return items[i]; }

  T items[N];
};

}  // namespace cstl
