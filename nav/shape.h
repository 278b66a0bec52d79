#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace nav {

// A registered record without references that no navigation record holds.
struct Shape {
  static constexpr const char* kRttiName = "nav::Shape";
  template <typename F>
  static void fields(F& f) {
    f(&Shape::first, &Shape::second);
  }
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

}  // namespace nav
