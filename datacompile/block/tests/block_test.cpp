/*
 * Exercises the block functions on the system default pool: the shared block for size 0,
 * alignment, zero fill, growth and string copies.
 */
#include "datacompile/block/block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(BlockTest, SizeZeroGivesTheSharedEmptyBlock) {
  void* a = datacompile::allocBlock(0);
  void* b = datacompile::allocBlockAligned(64, 0);
  // Both allocators must agree on one address, whatever alignment was asked for.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(datacompile::isSharedEmptyBlock(a));
  datacompile::freeBlock(a);  // does nothing
  datacompile::freeBlockAligned(b);
}

TEST(BlockTest, AlignmentZeroFillAndRealloc) {
  auto* z = static_cast<unsigned char*>(datacompile::allocZeroed(10, 12));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z) % 16, 0u);
  // 10 items of 12 bytes make the 120 bytes checked here.
  for (int i = 0; i < 120; ++i) ASSERT_EQ(z[i], 0);
  // A marker that must survive the growth from 120 to 4000 bytes.
  z[0] = 42;
  z = static_cast<unsigned char*>(datacompile::reallocBlock(z, 4000));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[0], 42);
  datacompile::freeBlock(z);

  void* a = datacompile::allocBlockAligned(128, 10);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 128, 0u);
  datacompile::freeBlockAligned(a);

  // Growing the shared empty block must leave it behind and give a block of its own.
  void* grown = datacompile::reallocBlock(datacompile::allocBlock(0), 8);
  EXPECT_FALSE(datacompile::isSharedEmptyBlock(grown));
  datacompile::freeBlock(grown);

  char* s = datacompile::copyString("hello");
  EXPECT_STREQ(s, "hello");
  datacompile::freeBlock(s);
}

}  // namespace
