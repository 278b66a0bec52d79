#pragma once

#include <cstdint>

namespace math {

// The colour of a hue, saturation and lightness (all 0..1): the three
// channels in the outputs, and packed with alpha 255, each channel x 255
// truncated.
std::uint32_t hslToArgb(float h, float s, float l, float* red, float* green, float* blue);

}  // namespace math
