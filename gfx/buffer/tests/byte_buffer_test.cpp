/*
 * Checks that ByteBuffer gets aligned storage of the requested size, copes with a size of zero or
 * a pool too small, and returns its memory. The fixture gives each test its own small pool, so
 * used bytes can be compared before and after without other allocations interfering.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "core/mem/pools/buffer_pool.h"
#include "gfx/buffer/byte_buffer.h"

namespace gfx {
namespace {

TEST(ByteBufferTest, TakesItsStorageAlignedInOnePiece) {
  ByteBuffer buffer(2048);
  ASSERT_NE(buffer.storage, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.storage) % 16, 0u);
  EXPECT_EQ(buffer.used, 0u);
  EXPECT_EQ(buffer.capacity, 2048u);
  buffer.storage[2047] = 1;  // the whole capacity is there
}

class ByteBufferPoolTest : public ::testing::Test {
 protected:
  mem::PoolRef pool = mem::createBufferPool("byte-buffer-test", 4096, mem::getSystemDefaultPool(), false);
  std::size_t usedBytes() const { return mem::Pool::findBaseBufferPool(pool.get())->getUsedBytes(); }
};

TEST_F(ByteBufferPoolTest, CapacityZeroTakesNothing) {
  ASSERT_TRUE(pool);
  std::size_t before = usedBytes();
  ByteBuffer buffer(0, pool);
  EXPECT_EQ(buffer.storage, nullptr);
  EXPECT_EQ(buffer.used, 0u);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_EQ(usedBytes(), before);
}

TEST_F(ByteBufferPoolTest, StorageThatCannotBeHadLeavesCapacityZero) {
  ASSERT_TRUE(pool);
  // 1 << 20 is 1,048,576 bytes, far beyond the 4,096 asked for the pool, so the allocation fails.
  ByteBuffer buffer(1u << 20, pool);
  EXPECT_EQ(buffer.storage, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);
}

TEST_F(ByteBufferPoolTest, TheStorageGoesBackWithTheBuffer) {
  ASSERT_TRUE(pool);
  std::size_t before = usedBytes();
  {
    ByteBuffer buffer(256, pool);
    ASSERT_NE(buffer.storage, nullptr);
    EXPECT_GT(usedBytes(), before);
  }
  // The inner scope has ended, so the destructor has run by now.
  EXPECT_EQ(usedBytes(), before);
}

}  // namespace
}  // namespace gfx
