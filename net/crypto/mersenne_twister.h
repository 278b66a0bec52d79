#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

// MT19937 of Matsumoto and Nishimura: seed is init_genrand, seedByArray
// init_by_array, next genrand_int32.
class MersenneTwister {
 public:
  static constexpr unsigned kStateWords = 624;

  MersenneTwister() { seed(5489); }

  void seed(std::uint32_t value);
  // With a count of 0 only the init_genrand(19650218) step runs.
  void seedByArray(const std::uint32_t* words, unsigned count);
  std::uint32_t next();
  // Each byte is the top 8 bits of one output.
  void fillBytes(void* buffer, std::size_t length);

 private:
  void regenerate();

  std::uint32_t state_[kStateWords];
  std::uint32_t index_ = kStateWords;
};

}  // namespace crypto
