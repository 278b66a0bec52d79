#pragma once

#include <emmintrin.h>

#include <cstdint>

// Four-lane helpers of the particle code, on SSE2 (the x86-64 baseline).
namespace part::lanes {

using F4 = __m128;
using I4 = __m128i;

inline F4 splat(float v) { return _mm_set1_ps(v); }
inline F4 madd(F4 a, F4 b, F4 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
inline F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline F4 clamp01(F4 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), splat(1)); }

// The estimates refined by one Newton step: 1 / x and 1 / sqrt(x).
inline F4 reciprocal(F4 x) {
  F4 e = _mm_rcp_ps(x);
  return _mm_sub_ps(_mm_add_ps(e, e), _mm_mul_ps(_mm_mul_ps(e, e), x));
}
inline F4 reciprocalSqrt(F4 x) {
  F4 e = _mm_rsqrt_ps(x);
  F4 ex = _mm_mul_ps(_mm_mul_ps(e, e), x);
  return _mm_mul_ps(_mm_mul_ps(splat(0.5f), e), _mm_sub_ps(splat(3), ex));
}
// Lanes that are not NaN.
inline F4 ordered(F4 x) { return _mm_cmpord_ps(x, x); }

// Each product truncated to an integer, 0 when negative.
inline I4 truncatePositive(F4 v) {
  I4 i = _mm_cvttps_epi32(v);
  return _mm_andnot_si128(_mm_srai_epi32(i, 31), i);
}

// 32-bit floats to half floats by truncation: infinity above the half
// range, signed zero below the normal halves, the top 10 mantissa bits kept.
inline I4 toHalf(F4 v) {
  I4 bits = _mm_castps_si128(v);
  I4 sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
  I4 e = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
  I4 normal = _mm_or_si128(_mm_slli_epi32(_mm_sub_epi32(e, _mm_set1_epi32(112)), 10),
                           _mm_and_si128(_mm_srli_epi32(bits, 13), _mm_set1_epi32(0x3FF)));
  I4 big = _mm_cmpgt_epi32(e, _mm_set1_epi32(142));
  I4 inRange = _mm_cmpgt_epi32(e, _mm_set1_epi32(112));
  I4 h = _mm_or_si128(_mm_and_si128(big, _mm_set1_epi32(0x7C00)), _mm_andnot_si128(big, _mm_and_si128(inRange, normal)));
  return _mm_or_si128(h, sign);
}
inline std::uint16_t toHalf(float v) {
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(toHalf(_mm_set1_ps(v))));
}

// atan2(y, x) in every lane, to within about 1e-5 radians.
inline F4 atan2(F4 y, F4 x) {
  const F4 signBit = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
  F4 ax = _mm_andnot_ps(signBit, x), ay = _mm_andnot_ps(signBit, y);
  F4 swap = _mm_cmpgt_ps(ay, ax);
  F4 num = select(swap, ax, ay), den = select(swap, ay, ax);
  // 0 / 0 stays 0.
  F4 t = _mm_and_ps(_mm_div_ps(num, den), _mm_cmpneq_ps(den, _mm_setzero_ps()));
  F4 t2 = _mm_mul_ps(t, t);
  // A minimax polynomial of atan on [0, 1].
  F4 p = splat(-0.0040540580f);
  p = madd(p, t2, splat(0.0218612288f));
  p = madd(p, t2, splat(-0.0559098861f));
  p = madd(p, t2, splat(0.0964200441f));
  p = madd(p, t2, splat(-0.1390853351f));
  p = madd(p, t2, splat(0.1994653599f));
  p = madd(p, t2, splat(-0.3332985605f));
  p = madd(p, t2, splat(0.9999993329f));
  F4 a = _mm_mul_ps(p, t);
  a = select(swap, _mm_sub_ps(splat(1.57079632679f), a), a);
  a = select(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_sub_ps(splat(3.14159265359f), a), a);
  return _mm_or_ps(a, _mm_and_ps(y, signBit));
}

}  // namespace part::lanes
