/*
 * Unpacks a 32-bit ARGB word, alpha in the top byte, into four floats by shifting, masking and
 * scaling.
 */
#include "math/types/color.h"

namespace math {

void Color::fromARGB(Color& out, std::uint32_t packed) {
  const float k = 0.003921569f;  // 1/255
  out.a = static_cast<float>((packed >> 24) & 0xFF) * k;
  out.r = static_cast<float>((packed >> 16) & 0xFF) * k;
  out.g = static_cast<float>((packed >> 8) & 0xFF) * k;
  out.b = static_cast<float>(packed & 0xFF) * k;
}

}  // namespace math
