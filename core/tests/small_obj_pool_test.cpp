/*
 * Exercises a pool that cuts small blocks out of chunks and passes larger requests to a parent
 * pool. The parent is a recording host, so the tests judge the pool by what the parent was asked
 * for, what it got back and what is still live there. A chunk is recognised in those records by
 * its byte size, or by the raw kind when it is freed. The last test drives random traffic and
 * compares it with a model of the live blocks.
 */
#include "core/mem/ext/loki/small_obj_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "pool_test_support.h"

namespace {

using mem::ext::loki::SmallObjPool;
using testsupport::InPlace;
using testsupport::RecordingHost;

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kMax = 1024;
constexpr std::size_t kAlign = 16;

// The script interpreter's set-up: 4096-byte chunks, objects up to 1024 bytes, 16-byte steps.
struct Fixture {
  // Declared before the pool so that it is destroyed after it: the pool still returns memory to
  // the parent while it goes down.
  RecordingHost parent;
  InPlace<SmallObjPool> pool{parent.ref, kChunk, kMax, kAlign};

  // Raises a size of 0 to 1, because the pool's entry point answers 0 with null.
  void* alloc(std::size_t size) { return pool->allocate(size ? size : 1, 16, 0, mem::kKindObject); }
  std::size_t chunksOf(std::size_t bytes) const {
    // Matches on the exact size only, so a large block that happened to have the size of a chunk
    // would count too.
    return static_cast<std::size_t>(std::count_if(parent.pool.live.begin(), parent.pool.live.end(),
                                                  [&](const auto& b) { return b.second == bytes; }));
  }
  std::size_t rawFrees() const {
    return static_cast<std::size_t>(std::count_if(parent.pool.frees.begin(), parent.pool.frees.end(),
                                                  [](const auto& f) { return f.kind == mem::kKindRaw; }));
  }
};

struct ClassCase {
  std::size_t size;
  // Size 17 rounds up to 32-byte blocks, and 4096 / 32 gives 128 of them. For 16-byte blocks the
  // quotient 256 is cut to 255; for 1008-byte blocks the quotient 4 is raised to 8, so that chunk
  // is larger than 4096 bytes.
  std::size_t chunkBytes;  // block size times blocks per chunk
};

// Blocks per chunk: chunk size over block size, kept between 8 and 255.
const ClassCase kClasses[] = {{1, 16 * 255}, {16, 16 * 255}, {17, 32 * 128}, {500, 512 * 8}, {512, 512 * 8},
                              {1000, 1008 * 8}, {1024, 1024 * 8}};

class SmallObjClassTest : public testing::TestWithParam<ClassCase> {};

TEST_P(SmallObjClassTest, ChunksHoldTheClassesBlocks) {
  Fixture f;
  void* p = f.pool->allocate(GetParam().size, 16, 0, mem::kKindObject);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kAlign, 0u);
  EXPECT_EQ(f.chunksOf(GetParam().chunkBytes), 1u);
  f.pool->freeSized(p, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallObjClassTest, testing::ValuesIn(kClasses));

TEST(SmallObjPoolTest, IsAWrappingPoolNamedForTheInterpreter) {
  Fixture f;
  EXPECT_STREQ(f.pool->name(), "lua-loki-SmallObjPool");
  EXPECT_STREQ(f.pool->getClassName(), "mem::ext::loki::SmallObjPool");
  EXPECT_EQ(f.pool->asWrappingPool()->getWrappedPool().get(), f.parent.ref.get());
  void* p = f.alloc(40);
  // Resizing is refused and the old block stays valid, which is why it is still freed below.
  EXPECT_EQ(f.pool->reallocate(p, 80, 16, 0, mem::kKindObject), nullptr);
  f.pool->free(p, 0, mem::kKindObject);
}

TEST(SmallObjPoolTest, LargeBlocksGoToTheParentAsArrays) {
  Fixture f;
  // One byte above the limit of 1024 is enough to bypass the chunks. The parent then sees the
  // exact size, not a rounded one.
  void* a = f.alloc(1025);
  void* b = f.alloc(5000);
  ASSERT_EQ(f.parent.pool.allocations.back().kind, mem::kKindArray);
  EXPECT_EQ(f.parent.pool.live.at(a), 1025u);
  f.pool->freeSized(a, 1025);
  // Without a size the pool has to find out by itself that the block came from the parent.
  f.pool->free(b, 0, mem::kKindObject);
  EXPECT_EQ(f.parent.pool.live.count(a), 0u);
  EXPECT_EQ(f.parent.pool.live.count(b), 0u);
  EXPECT_EQ(f.parent.pool.frees.back().kind, mem::kKindArray);
}

TEST(SmallObjPoolTest, ZeroBytesComeFromTheSmallestClass) {
  Fixture f;
  void* p = f.pool->allocate(0, 16, 0, mem::kKindObject);  // the entry point refuses 0 before the pool
  EXPECT_EQ(p, nullptr);
  // A size of 0 must lead to the same 16-byte class the block came from. The chunk is still there
  // afterwards because an empty one is kept.
  f.pool->freeSized(f.alloc(1), 0);
  EXPECT_EQ(f.chunksOf(16 * 255), 1u);
}

TEST(SmallObjPoolTest, OneCompletelyFreeChunkStaysInReserve) {
  Fixture f;
  std::vector<void*> blocks;
  // 510 blocks of 16 bytes fill exactly two chunks of 255.
  for (int i = 0; i < 2 * 255; ++i) blocks.push_back(f.alloc(16));
  EXPECT_EQ(f.chunksOf(16 * 255), 2u);
  // Empties the first chunk, which becomes the reserve, so nothing goes back yet. Emptying the
  // second makes two free chunks, and one of them is returned.
  for (int i = 0; i < 255; ++i) f.pool->freeSized(blocks[i], 16);
  EXPECT_EQ(f.rawFrees(), 0u);
  for (int i = 255; i < 510; ++i) f.pool->freeSized(blocks[i], 16);
  EXPECT_EQ(f.rawFrees(), 1u);
  EXPECT_EQ(f.chunksOf(16 * 255), 1u);
  // The reserve serves the next request without the parent.
  std::size_t before = f.parent.pool.allocations.size();
  f.pool->freeSized(f.alloc(16), 16);
  EXPECT_EQ(f.parent.pool.allocations.size(), before);
  // The result tells whether anything was given back: true while the reserve exists, false on the
  // second call.
  EXPECT_TRUE(f.pool->trimExcessMemory());
  EXPECT_EQ(f.chunksOf(16 * 255), 0u);
  EXPECT_FALSE(f.pool->trimExcessMemory());
}

TEST(SmallObjPoolTest, FreeingWithoutTheSizeFindsTheChunk) {
  Fixture f;
  void* a = f.alloc(100);
  void* b = f.alloc(700);
  f.pool->free(a, 0, mem::kKindObject);
  f.pool->free(b, 0, mem::kKindObject);
  // A freed block is the next one its class hands out. Getting the same addresses again shows that
  // both frees reached the right chunk.
  EXPECT_EQ(f.alloc(100), a);
  EXPECT_EQ(f.alloc(700), b);
}

TEST(SmallObjPoolTest, AFreeWithASizeNoChunkHoldsIsIgnored) {
  Fixture f;
  void* a = f.alloc(32);
  // A stack variable, so its address lies in none of the pool's chunks.
  int foreign = 0;
  f.pool->freeSized(&foreign, 32);
  f.pool->freeSized(nullptr, 32);
  // The block is still in use; receiving its address again would mean that one of the ignored
  // frees had an effect.
  EXPECT_NE(f.alloc(32), a);
}

TEST(SmallObjPoolTest, DestructionReturnsEveryChunk) {
  RecordingHost parent;
  {
    InPlace<SmallObjPool> pool(parent.ref, kChunk, kMax, kAlign);
    // The blocks are left unfreed on purpose, so the destructor has to return chunks that are
    // still in use.
    for (int i = 0; i < 300; ++i) pool->allocate(1 + i % 1100, 16, 0, mem::kKindObject);
  }
  // Large blocks a caller never freed stay the caller's; the pool's own memory all went back.
  for (const auto& [block, size] : parent.pool.live) EXPECT_GT(size, kMax);
  for (auto& [block, size] : parent.pool.live) std::free(block);
  parent.pool.live.clear();
}

TEST(SmallObjPoolTest, AParentThatFailsGivesNull) {
  RecordingHost parent;
  // The single failure hits the pool while it is being constructed. Such a pool can still be
  // called but answers null, although the parent would now deliver.
  parent.pool.failAllocations = 1;
  InPlace<SmallObjPool> broken(parent.ref, kChunk, kMax, kAlign);
  EXPECT_EQ(broken->allocate(16, 16, 0, mem::kKindObject), nullptr);
  InPlace<SmallObjPool> pool(parent.ref, kChunk, kMax, kAlign);
  // The first failure trims (the chunk list's spare room goes back) and tries once more.
  parent.pool.failAllocations = 2;
  EXPECT_EQ(pool->allocate(16, 16, 0, mem::kKindObject), nullptr);
  // Both failures were used up by the first try and its repeat, so the pool recovers as soon as
  // the parent delivers again.
  EXPECT_NE(pool->allocate(16, 16, 0, mem::kKindObject), nullptr);
}

// Random traffic of interpreter-sized blocks against a model of the live ones:
// contents survive, blocks never overlap, and after everything is freed and
// trimmed the parent holds nothing of the pool but its class table.
TEST(SmallObjPoolTest, RandomTrafficMatchesAModel) {
  Fixture f;
  // Maps each live block's address to its size and fill byte. The order by address makes the
  // neighbours of a new block easy to find.
  std::map<std::uintptr_t, std::pair<std::size_t, std::uint8_t>> live;
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  for (int step = 0; step < 30000; ++step) {
    // Slightly more allocations than frees, so the live set grows by roughly one block every ten
    // steps.
    if (live.empty() || rng() % 100 < 55) {
      // Three of four sizes are at most 128. The rest reach 1500, so some go past 1024 to the
      // parent.
      std::size_t size = rng() % 4 ? 1 + rng() % 128 : 1 + rng() % 1500;
      auto* p = static_cast<std::uint8_t*>(f.alloc(size));
      ASSERT_NE(p, nullptr);
      auto a = reinterpret_cast<std::uintptr_t>(p);
      // The first live block at or above the new address. The new block must end before that one
      // starts, and the block in front must end before the new one: with 32 bytes at 0x1000, the
      // next may start at 0x1020.
      auto next = live.lower_bound(a);
      if (next != live.end()) {
        ASSERT_LE(a + size, next->first);
      }
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second.first, a);
      }
      // Checked byte by byte before the block is freed, so a write by the pool or by another block
      // into it would show.
      auto fill = static_cast<std::uint8_t>(rng());
      std::memset(p, fill, size);
      live[a] = {size, fill};
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      auto* p = reinterpret_cast<std::uint8_t*>(it->first);
      for (std::size_t i = 0; i < it->second.first; ++i) ASSERT_EQ(p[i], it->second.second);
      // Mixes both ways of freeing, with the size given and with the block looked up.
      if (rng() % 2)
        f.pool->freeSized(p, it->second.first);
      else
        f.pool->free(p, 0, mem::kKindObject);
      live.erase(it);
    }
  }
  for (const auto& [a, l] : live) f.pool->freeSized(reinterpret_cast<void*>(a), l.first);
  // Needed before the count below, because empty chunks can still be held in reserve.
  f.pool->trimExcessMemory();
  ASSERT_EQ(f.parent.pool.live.size(), 1u);
  EXPECT_EQ(f.parent.pool.live.begin()->second % sizeof(void*), 0u);
}

}  // namespace
