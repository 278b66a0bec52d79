#pragma once

#include <cstdint>

namespace math {

struct alignas(16) Color {
  float r, g, b, a;

  // The four bytes of a packed ARGB value scaled to 0..1.
  static void fromARGB(Color& out, std::uint32_t packed);
};

}  // namespace math
