/*
 * Pins down two generators by exact values and by the ranges they stay in. One keeps its state in
 * an object passed to each draw, with global() handing out one shared instance. The other is a
 * 15-bit generator with a shared state set by srand15 and a separate Rand15 object form.
 */
#include "math/random/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(RandomTest, XorshiftFollowsThePublishedSequence) {
  math::Random r;
  const std::uint32_t expected[] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u};
  for (std::uint32_t e : expected) EXPECT_EQ(math::Random::next(&r), e);
}

TEST(RandomTest, GlobalIsOneSharedState) {
  math::Random* g = math::Random::global();
  ASSERT_EQ(g, math::Random::global());
  // The copy must be taken before the draw: both then start from the same state and have to
  // produce the same word.
  math::Random copy = *g;
  EXPECT_EQ(math::Random::next(g), math::Random::next(&copy));
  EXPECT_EQ(g->w, copy.w);
}

TEST(RandomTest, DrawsStayInTheirRanges) {
  math::Random r;
  for (int i = 0; i < 10000; ++i) {
    float f = math::Random::nextFloat(&r, -2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LT(f, 3.0f);
    ASSERT_LT(math::Random::nextIndex(&r, 7), 7u);
  }
}

TEST(RandomTest, TheTopWordsStayBelowHigh) {
  // Words within 128 of 2^32 round to 2^32 as floats. Build the state whose
  // next word is 2^32 - 1 by inverting the step's two xor-shifts.
  const std::uint32_t target = 0xFFFFFFFFu;
  std::uint32_t t = target ^ (target >> 8) ^ (target >> 16) ^ (target >> 24);
  // The state's other three words are zero, so the next word depends on x alone, and undoing the
  // right shift and then the left shift recovers it.
  std::uint32_t x = t ^ (t << 11) ^ (t << 22);
  math::Random r{x, 0u, 0u, 0u};
  float f = math::Random::nextFloat(&r, 0.0f, 1.0f);
  ASSERT_EQ(r.w, target);
  EXPECT_LT(f, 1.0f);
}

TEST(RandomTest, Rand15FollowsTheClassicSequenceForSeedOne) {
  math::srand15(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(math::rand15(), e);
  // Reseeding restarts the sequence, so the first value is 41 again.
  math::srand15(1);
  EXPECT_EQ(math::rand15(), 41);
  for (int i = 0; i < 1000; ++i) {
    int v = math::rand15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, math::kRand15Max);
  }
}

TEST(RandomTest, AnOwnRand15StateGivesTheSequenceAndLeavesTheSharedOneAlone) {
  math::srand15(1);
  math::Rand15 own;
  own.state = 1;
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(own.next(), e);
  EXPECT_EQ(math::rand15(), 41);
}

}  // namespace
