#pragma once

#include <cstdint>

// Packing of the blend, depth and sampler words that materials, passes and
// shader constants carry (what each field's value means is the render-state
// cache's, render_state.h), and the words the renderer and the game name.
namespace gfx {

// Bit 0 enable; bits 4-8, 9-13, 17-21 and 22-29 the four fields.
constexpr std::uint32_t packBlendWord(std::uint32_t enable, std::uint32_t f1, std::uint32_t f2, std::uint32_t f3,
                                      std::uint32_t f4) {
  return (enable & 1) | ((f1 << 4) & 0x1ff) | ((f2 << 9) & 0x3fff) | ((f3 << 17) & 0x3fffff) |
         ((f4 << 22) & 0x3fffffff);
}

// Bits 0-7 flags; bits 8-10, 11-13 and 14-16 the three fields.
constexpr std::uint32_t packDepthWord(std::uint32_t f1, std::uint32_t f2, std::uint32_t f3, std::uint32_t flags) {
  return (flags & 0xff) | ((f1 << 8) & 0x7ff) | ((f2 << 11) & 0x3fff) | ((f3 << 14) & 0x1ffff);
}

namespace detail {

constexpr std::uint32_t kSamplerFieldMask = 0x7;

constexpr std::uint32_t withSamplerField(std::uint32_t word, int shift, std::uint32_t value) {
  return (word & ~(kSamplerFieldMask << shift)) | ((value & kSamplerFieldMask) << shift);
}

}  // namespace detail

// Bits 0-7 flags (the anisotropy); minification 8-10, magnification 11-13,
// mip filter 14-16, address u 17-19, address v 20-22. Each field keeps to its
// three bits: a larger value must not reach the next field.
constexpr std::uint32_t packSamplerWord(std::uint32_t minFilter, std::uint32_t magFilter, std::uint32_t mipFilter,
                                        std::uint32_t addressU, std::uint32_t addressV, std::uint32_t flags) {
  std::uint32_t word = flags & 0xff;
  word = detail::withSamplerField(word, 8, minFilter);
  word = detail::withSamplerField(word, 11, magFilter);
  word = detail::withSamplerField(word, 14, mipFilter);
  word = detail::withSamplerField(word, 17, addressU);
  return detail::withSamplerField(word, 20, addressV);
}

// Each replaces one field of the word and keeps the rest.
constexpr void setSamplerMinFilter(std::uint32_t& word, std::uint32_t v) {
  word = detail::withSamplerField(word, 8, v);
}
constexpr void setSamplerMagFilter(std::uint32_t& word, std::uint32_t v) {
  word = detail::withSamplerField(word, 11, v);
}
constexpr void setSamplerMipFilter(std::uint32_t& word, std::uint32_t v) {
  word = detail::withSamplerField(word, 14, v);
}
constexpr void setSamplerAddressU(std::uint32_t& word, std::uint32_t v) {
  word = detail::withSamplerField(word, 17, v);
}
constexpr void setSamplerAddressV(std::uint32_t& word, std::uint32_t v) {
  word = detail::withSamplerField(word, 20, v);
}
constexpr void setSamplerFlags(std::uint32_t& word, std::uint32_t v) { word = (word & ~0xffu) | (v & 0xff); }

// The words by name.
namespace state_words {

// Samplers: linear without mips, wrapped; the same clamped; point, wrapped.
inline constexpr std::uint32_t kSamplerLinear = 0x1201;
inline constexpr std::uint32_t kSamplerLinearClamp = 0x241201;
inline constexpr std::uint32_t kSamplerPoint = 0x901;
// Blending off (one, zero: the queue's default after a pass); source alpha
// over inverse source alpha; additive (one, one).
inline constexpr std::uint32_t kBlendOff = 0x20010;
inline constexpr std::uint32_t kBlendAlpha = 0xc40621;
inline constexpr std::uint32_t kBlendAdd = 0x211;
// Depth test less-or-equal with writes: the queue's default.
inline constexpr std::uint32_t kDepthLessEqualWrite = 259;
// Depth: no test and no writes; cull word: none; alpha test: off.
inline constexpr std::uint32_t kNone = 0;
// Alpha test on, always passing.
inline constexpr std::uint32_t kAlphaTestAlways = 0x100;

}  // namespace state_words

}  // namespace gfx
