/*
 * Hashes names byte by byte, ignoring ASCII case.
 */
#include "sound/engine/hash_name.h"

namespace sound::engine {

namespace {
constexpr std::uint32_t kOffsetBasis = 2166136261u;
constexpr std::uint32_t kPrime = 16777619u;
}  // namespace

std::uint32_t hashName(const char* name) {
  std::uint32_t hash = kOffsetBasis;
  if (!name) return hash;
  // Bytes are read unsigned, so those above 127 are not sign-extended into the hash.
  for (auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    std::uint32_t b = *p;
    // 'A' (65) becomes 97, the code of 'a'.
    if (b >= 'A' && b <= 'Z') b += 32;
    hash = (hash * kPrime) ^ b;
  }
  return hash;
}

}  // namespace sound::engine
