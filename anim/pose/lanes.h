#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "anim/pose/pose.h"

// Four-lane forms of the pose arithmetic for the samplers and blends. Each
// does the scalar operations of its math counterpart in the same order, lane
// by lane, so the poses come out bit for bit as math::Quaternion::nlerp and
// math::normalize4 make them; only the calls and the scalar copies go.
namespace anim::lanes {

inline __m128 load(const math::Vector4& v) { return _mm_load_ps(&v.x); }
inline __m128 load(const math::Quaternion& q) { return _mm_load_ps(&q.w); }
inline void store(math::Vector4& v, __m128 x) { _mm_store_ps(&v.x, x); }
inline void store(math::Quaternion& q, __m128 x) { _mm_store_ps(&q.w, x); }

// Twelve bytes of three floats at p, the fourth lane 0; p need not be
// aligned. Loaded as eight bytes and four, never through a copy on the stack,
// which would stall the wide load behind the narrow stores.
inline __m128 loadVector3(const std::uint8_t* p) {
  const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  float z;
  std::memcpy(&z, p + 8, sizeof z);
  return _mm_movelh_ps(xy, _mm_set_ss(z));
}
inline __m128 loadVector4(const std::uint8_t* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }

// Lanes 0 to 2 kept, lane 3 cleared.
inline __m128 clearW(__m128 v) {
  return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

// ((v0 + v1) + v2) + v3, as a scalar sum written left to right adds them.
inline float sum(__m128 v) {
  __m128 s = _mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
  s = _mm_add_ss(s, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
  s = _mm_add_ss(s, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
  return _mm_cvtss_f32(s);
}

// a + (b - a) f in every lane.
inline __m128 lerp(__m128 a, __m128 b, float f) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(f))); }

// v scaled by the refined reciprocal square root of its four-lane dot product.
inline __m128 normalize4(__m128 v) {
  const float s = sum(_mm_mul_ps(v, v));
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
  return _mm_mul_ps(v, _mm_set1_ps(0.5f * r * (3.0f - s * r * r)));
}

// Normalised interpolation along the shorter arc, t not clamped.
inline __m128 nlerp(__m128 a, __m128 b, float t) {
  const float d = sum(_mm_mul_ps(a, b));
  const float tb = d < 0.0f ? -t : t;
  const float ta = 1.0f - t;
  return normalize4(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ta), a), _mm_mul_ps(_mm_set1_ps(tb), b)));
}

}  // namespace anim::lanes
