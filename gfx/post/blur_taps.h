#pragma once

#include <cstdint>

namespace gfx::system {

inline constexpr std::uint32_t kBlurKernelSize = 11;
inline constexpr std::uint32_t kMaxBlurTaps = 6;

// The base kernel: centre first, then distances 1 to 10 on each side.
extern const float kBaseBlurKernel[kBlurKernelSize];

// Tap j > 0 stands for the pair of texels 2j - 1 and 2j on each side: one
// bilinear sample at its offset (in texels) carries both weights.
struct BlurTaps {
  std::uint32_t count;  // 2 to 6
  float weights[kMaxBlurTaps];
  float offsets[kMaxBlurTaps];
};

// The base kernel squeezed into r of its cells (r clamped to [1, 11]); the
// base kernel itself from 11 on.
void blurKernel(float radius, float out[kBlurKernelSize]);
BlurTaps blurTaps(float radius);

}  // namespace gfx::system
