/*
 * Checks the generator against known reference outputs and the standard library's mt19937, then
 * the two behaviours of its own: seeding from an empty array and filling bytes.
 */
#include "net/crypto/mersenne_twister.h"

#include <gtest/gtest.h>

#include <random>

namespace crypto {
namespace {

TEST(MersenneTwisterTest, InitByArrayGivesTheReferenceOutputs) {
  const std::uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  MersenneTwister mt;
  mt.seedByArray(key, 4);
  for (std::uint32_t expected : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
    EXPECT_EQ(mt.next(), expected);
}

// Ten thousand outputs pass through 17 regenerations; the last value is the one the C++ standard
// prescribes for mt19937's 10000th output.
TEST(MersenneTwisterTest, InitGenrandMatchesTheStandardLibrary) {
  MersenneTwister mt;
  mt.seed(5489);
  std::mt19937 reference(5489);
  std::uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) {
    last = mt.next();
    ASSERT_EQ(last, reference()) << "output " << i;
  }
  EXPECT_EQ(last, 4123659995u);
}

// The null pointer also shows that no word is read when the count is 0.
TEST(MersenneTwisterTest, AnEmptyArrayIsTheInitGenrandStepAlone) {
  MersenneTwister byArray, bySeed;
  byArray.seedByArray(nullptr, 0);
  bySeed.seed(19650218u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(byArray.next(), bySeed.next());
}

// Equal seeds keep the two in step, one output for each byte.
TEST(MersenneTwisterTest, FillBytesTakesTheTopByteOfEachOutput) {
  MersenneTwister a, b;
  a.seed(7);
  b.seed(7);
  std::uint8_t bytes[40];
  a.fillBytes(bytes, sizeof bytes);
  for (std::uint8_t byte : bytes) EXPECT_EQ(byte, b.next() >> 24);
}

}  // namespace
}  // namespace crypto
