/*
 * Converts HSL to RGB through two levels, p and q, which depend on lightness and saturation. Each
 * colour channel reads the same piecewise curve a third of a turn apart, and the results are
 * packed under an opaque alpha.
 */
#include "math/types/hsl.h"

namespace math {

namespace {

float channel(float p, float q, float t) {
  // One wrap is enough for hues in 0..1, since the offsets are a third.
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

std::uint32_t byteOf(float v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 255.0f)) & 0xFFu; }

}  // namespace

std::uint32_t hslToArgb(float h, float s, float l, float* red, float* green, float* blue) {
  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  *red = channel(p, q, h + 1.0f / 3.0f);
  *green = channel(p, q, h);
  *blue = channel(p, q, h - 1.0f / 3.0f);
  return 0xFF000000u | byteOf(*red) << 16 | byteOf(*green) << 8 | byteOf(*blue);
}

}  // namespace math
