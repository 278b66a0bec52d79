#include "core/crc/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace crc {

namespace {

static_assert(std::endian::native == std::endian::little, "the table path reads words little-endian");

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using Table = std::array<std::array<std::uint32_t, 256>, 8>;

// T0 is the byte table; Tk is the effect of a byte followed by k zero bytes.
constexpr Table makeTables() {
  Table t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < t.size(); ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Table kTables = makeTables();

#if defined(__x86_64__)
// Below this the folding set-up costs more than the tables.
constexpr std::size_t kFoldMinimum = 64;

#define VEL_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

VEL_CRC_FOLD_TARGET inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x moved on by the distance k stands for, added to the next lane.
VEL_CRC_FOLD_TARGET inline __m128i foldInto(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// Folds 16-byte lanes with carry-less multiplication, then Barrett-reduces to
// 32 bits. The constants are x^n mod P for the fold distances (512+-32 and
// 128+-32 bits, and 64 for the last step), bit-reflected, and P with its
// Barrett quotient. Needs a length of at least 64 and a multiple of 16.
VEL_CRC_FOLD_TARGET std::uint32_t fold(std::uint32_t state, const std::uint8_t* p, std::size_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = foldInto(x1, k1k2, load(p));
    x2 = foldInto(x2, k1k2, load(p + 16));
    x3 = foldInto(x3, k1k2, load(p + 32));
    x4 = foldInto(x4, k1k2, load(p + 48));
  }
  x1 = foldInto(x1, k3k4, x2);
  x1 = foldInto(x1, k3k4, x3);
  x1 = foldInto(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = foldInto(x1, k3k4, load(p));

  // 128 bits to 64, then to 32 by Barrett reduction.
  __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2r);
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}
#undef VEL_CRC_FOLD_TARGET
#endif

}  // namespace

namespace detail {

std::uint32_t crc32UpdateTables(std::uint32_t state, const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; length >= 8; p += 8, length -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    w ^= state;
    state = kTables[7][w & 0xFF] ^ kTables[6][(w >> 8) & 0xFF] ^ kTables[5][(w >> 16) & 0xFF] ^
            kTables[4][(w >> 24) & 0xFF] ^ kTables[3][(w >> 32) & 0xFF] ^ kTables[2][(w >> 40) & 0xFF] ^
            kTables[1][(w >> 48) & 0xFF] ^ kTables[0][w >> 56];
  }
  while (length--) state = (state >> 8) ^ kTables[0][(state ^ *p++) & 0xFF];
  return state;
}

bool haveFolding() {
#if defined(__x86_64__)
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return have;
#else
  return false;
#endif
}

std::uint32_t crc32UpdateFolded(std::uint32_t state, const void* data, std::size_t length) {
#if defined(__x86_64__)
  if (length >= kFoldMinimum) {
    std::size_t folded = length & ~std::size_t(15);
    state = fold(state, static_cast<const std::uint8_t*>(data), folded);
    data = static_cast<const std::uint8_t*>(data) + folded;
    length -= folded;
  }
#endif
  return crc32UpdateTables(state, data, length);
}

}  // namespace detail

std::uint32_t crc32Update(std::uint32_t state, const void* data, std::size_t length) {
  return detail::haveFolding() ? detail::crc32UpdateFolded(state, data, length)
                               : detail::crc32UpdateTables(state, data, length);
}

std::uint32_t crc32(const void* data, std::size_t length) { return ~crc32Update(0xFFFFFFFFu, data, length); }

std::uint32_t crc32(const char* text) { return crc32(text, std::strlen(text)); }

void Crc32::bigEndianDigestTo(std::uint8_t out[4]) const {
  std::uint32_t v = getValue();
  out[0] = std::uint8_t(v >> 24);
  out[1] = std::uint8_t(v >> 16);
  out[2] = std::uint8_t(v >> 8);
  out[3] = std::uint8_t(v);
}

}  // namespace crc
