/*
 * Turns a blur radius into weights and sample offsets. blurKernel shrinks the 11-cell base kernel
 * to the radius by area, and blurTaps folds neighbouring weights into pairs.
 */
#include "gfx/post/blur_taps.h"

#include <algorithm>

namespace gfx::system {

// The centre once and the rest twice add up to 1, so blurring keeps brightness.
const float kBaseBlurKernel[kBlurKernelSize] = {0.081653111f, 0.079031184f, 0.074012808f, 0.067065343f,
                                                0.058799271f, 0.049880225f, 0.040941857f, 0.032515395f,
                                                0.024985794f, 0.018577186f, 0.013364389f};

namespace {

// Rounding may carry the index one past the end.
float baseAt(std::uint32_t i) { return kBaseBlurKernel[std::min<std::uint32_t>(i, kBlurKernelSize - 1)]; }

float clampRadius(float radius) { return std::clamp(radius, 1.0f, static_cast<float>(kBlurKernelSize)); }

}  // namespace

void blurKernel(float radius, float out[kBlurKernelSize]) {
  const float r = clampRadius(radius);
  if (static_cast<std::uint32_t>(r) == kBlurKernelSize) {
    std::copy(kBaseBlurKernel, kBaseBlurKernel + kBlurKernelSize, out);
    return;
  }
  std::fill(out, out + kBlurKernelSize, 0.0f);
  // Each destination cell collects the source cells (width d) it covers; the
  // centre cell takes both sides' shares.
  const float d = r * 0.09090909f;
  const float e = 1.0f / d;
  float g = 0.0f, m = 2.0f;
  std::uint32_t i = 0;
  for (std::uint32_t f = 0; static_cast<float>(f) < r; ++f) {
    if (f > 0) m = 1.0f;
    // Source cell i ends at h; g is where destination cell f begins. At r = 5.5, d is about 0.5,
    // so cell 0 gets b0 + 2 * b1 and cell 1 gets b2 + b3.
    float h = static_cast<float>(i + 1) * d;
    out[f] = (h - g) * e * baseAt(i);
    ++i;
    g = static_cast<float>(f + 1);
    const float l = std::min(g, r);
    const int k = static_cast<int>((l - h) * e);
    for (int n = 0; n < k; ++n) {
      out[f] += baseAt(i) * m;
      ++i;
      h += d;
    }
    // The index stays on this partly used cell, and the next destination cell starts with its
    // remainder.
    out[f] += (l - h) * e * baseAt(i) * m;
  }
}

BlurTaps blurTaps(float radius) {
  const float r = clampRadius(radius);
  const auto c = static_cast<std::uint32_t>(r);
  float k[kBlurKernelSize];
  blurKernel(r, k);
  BlurTaps taps{};
  // A radius of 11 would give 7.
  taps.count = c == kBlurKernelSize ? kMaxBlurTaps : (c + 1) / 2 + 1;
  taps.weights[0] = k[0];
  taps.offsets[0] = 0.0f;
  for (std::uint32_t j = 1; j < kMaxBlurTaps; ++j) {
    const float s = k[2 * j - 1] + k[2 * j];
    taps.weights[j] = s;
    // An empty pair gets weight 0 without a division by zero.
    taps.offsets[j] = static_cast<float>(2 * j - 1) + (1.0f - k[2 * j - 1] / std::max(s, 0.001f));
  }
  return taps;
}

}  // namespace gfx::system
