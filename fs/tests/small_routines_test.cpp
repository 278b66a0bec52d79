/*
 * Checks small helpers: the sole-owner test for pool references, and float routines for vectors,
 * ranges and clamping. Inputs are small enough to follow by hand, and special attention goes to
 * NaN, empty ranges and crossed bounds.
 */
#include "fs/small_routines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/mem/allocation.h"

namespace {

// A pool that hands out nothing; its last release only runs its destructor.
struct EmptyPool : mem::Pool {
  EmptyPool() : Pool("test-empty") {}
  const char* getClassName() const override { return "EmptyPool"; }

 protected:
  // The pool functions exist so that the class can be instantiated; the test counts references and
  // allocates nothing.
  void* doAllocate(std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void* doReallocate(void*, std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void*, mem::CodeAddress, std::uint32_t) override {}
};

TEST(SmallRoutinesTest, SoleOwnerCountsReferences) {
  // An empty reference owns nothing and so is no sole owner.
  EXPECT_FALSE(mem::isSoleOwner(mem::PoolRef()));
  // The pool is built in local storage because its last release runs the destructor and frees no
  // memory.
  alignas(EmptyPool) unsigned char storage[sizeof(EmptyPool)];
  mem::PoolRef only(new (storage) EmptyPool);
  EXPECT_TRUE(mem::isSoleOwner(only));
  {
    // The copy adds a second owner until the inner scope ends.
    mem::PoolRef second = only;
    EXPECT_FALSE(mem::isSoleOwner(only));
  }
  EXPECT_TRUE(mem::isSoleOwner(only));
}

TEST(SmallRoutinesTest, VectorHelpers) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  float out[3];
  // Computes a + b * 2, so the first element is 1 + 4 * 2 = 9.
  r3dMulAdd(a, b, 2, out);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 12);
  EXPECT_EQ(out[2], 15);
  r3dScale(a, -1, out);
  EXPECT_EQ(out[2], -3);
  // x axis (0, 1), y axis (-1, 0), translation (10, 20): a quarter turn, then a move.
  const float m[9] = {0, 1, 0, -1, 0, 0, 10, 20, 1};
  float p[2] = {2, 3};
  // Input and output are the same array, so both results must come from the old values: x = 0 * 2
  // - 1 * 3 + 10 = 7 and y = 1 * 2 + 0 * 3 + 20 = 22.
  r3dTransformPoint2D(p, p, m);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 22);
  const float v[2] = {3, 4};
  EXPECT_EQ(r3dLengthSq2D(v), 25);
}

TEST(SmallRoutinesTest, ScalarHelpers) {
  float nan = std::nanf("");
  // The comparison takes the magnitude of the first value and is strict, so -3 against 3 is false.
  // NaN on either side gives false.
  struct Case {
    bool got, expected;
  } bools[] = {
      {r3dAbsLess(-2, 3), true}, {r3dAbsLess(-3, 3), false}, {r3dAbsLess(nan, 3), false}, {r3dAbsLess(1, nan), false},
  };
  for (const Case& c : bools) EXPECT_EQ(c.got, c.expected);
  // The empty input range 1 to 1 gives the low output instead of a division by zero. The unclamped
  // remap runs past its range: 5 in 2 to 4 is 1.5 of the way, hence 15. With crossed bounds,
  // clamping 0 to 2 and 1 gives the first bound, 2.
  struct Value {
    float got, expected;
  } values[] = {
      {r3dRemap(0, 10, 1, 1, 7), 0},         {r3dRemap(0, 10, 0, 1, 0.5f), 5},
      {r3dRemap(0, 10, 2, 4, 5), 15},        {r3dRemapClamped(0, 10, 0, 1, 2), 10},
      {r3dRemapClamped(0, 10, 0, 1, -1), 0}, {r3dRemapClamped(0, 10, 0, 1, 0.25f), 2.5f},
      {r3dClamp(0, 1, 5), 1},                {r3dClamp(0, 1, -5), 0},
      {r3dClamp(0, 1, 0.5f), 0.5f},          {r3dClamp(2, 1, 0), 2},
  };
  for (const Value& v : values) EXPECT_FLOAT_EQ(v.got, v.expected);
}

}  // namespace
