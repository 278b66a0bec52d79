/*
 * Tests a pool that cuts caller-supplied memory into equal blocks and keeps an index table beside
 * them. Small cases pin down how many blocks fit, in which order they go out and come back, how
 * sizes and alignments are rounded, and which requests and frees are turned away. Most tests
 * compare freeCount before and after, since a wrong free shows there first. The pool does not own
 * its memory, so every test keeps the buffer alive longer than the pool.
 */
#include "core/mem/pools/fixed_size_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/mem/address_poisoning.h"
#include "pool_test_support.h"

namespace {

using mem::pools::FixedSizePool;
using testsupport::InPlace;

// Bytes one block's table entry takes, on top of the block itself.
constexpr std::size_t kIndex = sizeof(FixedSizePool::Index);

// Exactly `count` blocks and their table over memory aligned for any block.
struct Fixture {
  // The memory member is declared before pool, so it exists first and goes last. bytesFor(count,
  // blockSize) must stay within its 4096 bytes.
  Fixture(std::size_t count, std::size_t blockSize)
      : pool(memory, FixedSizePool::bytesFor(count, blockSize), blockSize, "fixed") {}
  void* alloc(std::size_t size, std::size_t align = 8) { return pool->allocate(size, align, 0, mem::kKindRaw); }
  void free(void* p) { pool->free(p, 0, mem::kKindRaw); }

  alignas(64) std::uint8_t memory[4096];
  InPlace<FixedSizePool> pool;
};

TEST(FixedSizePoolTest, RoomForThreeBlocksGivesThreeThenNone) {
  Fixture f(3, 24);
  EXPECT_EQ(f.pool->blockCount(), 3u);
  // Three index bits make 7, the highest value they can hold, the mark for "no block".
  EXPECT_EQ(f.pool->indexBits(), 3u);
  EXPECT_EQ(f.pool->emptyIndex(), 7u);
  void* a = f.alloc(24);
  // A request of 1 byte still uses up a whole 24-byte block.
  void* b = f.alloc(1);
  void* c = f.alloc(16);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(f.alloc(8), nullptr);
  EXPECT_EQ(f.pool->freeCount(), 0u);
  f.free(b);
  EXPECT_EQ(f.pool->freeCount(), 1u);
  // Only b is free, so the pool has no other block to give.
  EXPECT_EQ(f.alloc(8), b);
  EXPECT_EQ(f.alloc(8), nullptr);
  f.free(a);
  f.free(b);
  f.free(c);
  EXPECT_EQ(f.pool->freeCount(), 3u);
}

TEST(FixedSizePoolTest, BlocksAreHandedOutInOrderAndReusedLastInFirstOut) {
  Fixture f(4, 32);
  std::vector<std::uint8_t*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<std::uint8_t*>(f.alloc(32)));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 32);
  f.free(blocks[2]);
  f.free(blocks[0]);
  // Block 0 was freed last and comes back first, then block 2.
  EXPECT_EQ(f.alloc(32), blocks[0]);
  EXPECT_EQ(f.alloc(32), blocks[2]);
  for (auto* p : blocks) f.free(p);
}

// One request and what it must become: 100 rounds up to 104, which is 64 + 32 + 8, so its lowest
// set bit gives alignment 8.
struct SizeCase {
  std::size_t requested;
  std::size_t blockSize;
  std::size_t alignment;
};

// Sizes round up to a pointer; the alignment is the rounded size's lowest set bit.
const SizeCase kSizes[] = {{1, 8, 8}, {12, 16, 16}, {24, 24, 8}, {48, 48, 16}, {100, 104, 8}, {4096, 4096, 4096}};

class FixedSizePoolSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FixedSizePoolSizeTest, RoundsAndAligns) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(FixedSizePool::roundedBlockSize(c.requested), c.blockSize);
  // The vector's start may be misaligned, so one alignment of slack lets two blocks fit after
  // skipping ahead. The slack is never larger than a block, too little for a third with its table
  // entry.
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(2, c.requested) + c.alignment);
  InPlace<FixedSizePool> pool(memory.data(), memory.size(), c.requested, "sizes");
  EXPECT_EQ(pool->blockSize(), c.blockSize);
  EXPECT_EQ(pool->blockAlignment(), c.alignment);
  EXPECT_EQ(pool->blockCount(), 2u);
  void* p = pool->allocate(c.blockSize, c.alignment, 0, mem::kKindRaw);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.alignment, 0u);
  // One block is still free here, so null means the request does not fit, not that the pool ran
  // out.
  EXPECT_EQ(pool->allocate(c.blockSize + 1, 8, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(pool->allocate(8, c.alignment * 2, 0, mem::kKindRaw), nullptr);
  pool->free(p, 0, mem::kKindRaw);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixedSizePoolSizeTest, testing::ValuesIn(kSizes));

TEST(FixedSizePoolTest, ReallocationStaysInTheBlockOrFails) {
  Fixture f(2, 32);
  auto* p = static_cast<std::uint8_t*>(f.alloc(8));
  p[0] = 42;
  EXPECT_EQ(f.pool->reallocate(p, 32, 8, 0, mem::kKindRaw), p);
  // A refused reallocation leaves the old block valid, with its contents, and still counted as
  // taken.
  EXPECT_EQ(f.pool->reallocate(p, 33, 8, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(f.pool->reallocate(p, 16, 64, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(p[0], 42);
  EXPECT_EQ(f.pool->freeCount(), 1u);
  f.free(p);
}

TEST(FixedSizePoolTest, ExplicitAlignmentAndForeignFrees) {
  // Blocks grow to a multiple of the alignment, so that every one of them is aligned.
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(4, 64) + 64);
  InPlace<FixedSizePool> pool(memory.data(), memory.size(), 40, 64, "aligned");
  EXPECT_EQ(pool->blockAlignment(), 64u);
  EXPECT_EQ(pool->blockSize(), 64u);
  EXPECT_EQ(pool->blockCount(), 4u);
  std::vector<void*> blocks;
  while (void* b = pool->allocate(40, 64, 0, mem::kKindRaw)) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 4u);
  for (void* b : blocks) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u);
  for (std::size_t i = 1; i < blocks.size(); ++i) pool->free(blocks[i], 0, mem::kKindRaw);
  void* p = blocks[0];
  std::uint32_t before = pool->freeCount();
  int outside = 0;
  // Neither an address outside the pool nor one 8 bytes into a block may change the count, which
  // stays at 3 until the real free makes it 4.
  pool->free(&outside, 0, mem::kKindRaw);
  pool->free(static_cast<std::uint8_t*>(p) + 8, 0, mem::kKindRaw);
  EXPECT_EQ(pool->freeCount(), before);
  pool->free(p, 0, mem::kKindRaw);
  EXPECT_EQ(pool->freeCount(), before + 1);
}

TEST(FixedSizePoolTest, MemoryTooSmallForABlockGivesAnEmptyPool) {
  // One byte short of a 16-byte block plus its table entry.
  std::uint8_t memory[16 + kIndex - 1];
  InPlace<FixedSizePool> pool(memory, sizeof memory, 16, "tiny");
  EXPECT_EQ(pool->blockCount(), 0u);
  EXPECT_EQ(pool->allocate(8, 8, 0, mem::kKindRaw), nullptr);
  InPlace<FixedSizePool> none(nullptr, 4096, 16, "none");
  EXPECT_EQ(none->allocate(8, 8, 0, mem::kKindRaw), nullptr);
}

#ifdef MEM_ADDRESS_POISONING
TEST(FixedSizePoolDeathTest, FreedBlocksArePoisoned) {
  Fixture f(2, 32);
  // volatile keeps the compiler from dropping writes whose results nobody reads.
  auto* p = static_cast<volatile std::uint8_t*>(f.alloc(16));
  p[15] = 1;
  // Byte 16 lies inside the 32-byte block but past the 16 bytes asked for, so the unused tail must
  // be poisoned too.
  EXPECT_DEATH(p[16] = 1, "AddressSanitizer");
  f.free(const_cast<std::uint8_t*>(p));
  EXPECT_DEATH(p[0] = 1, "use-after-poison");
}
#endif

}  // namespace
