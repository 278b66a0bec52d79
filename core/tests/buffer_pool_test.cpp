/*
 * Checks a pool that carves blocks out of one caller-supplied buffer: splitting, merging, resizing
 * in place, alignment, exhaustion and accounting. The table cases each run on a fresh unlocked
 * pool, where free bytes can be predicted exactly from the block and header sizes. The later tests
 * pass a lock, which brings in the blocks a thread keeps for reuse, and check that these are
 * neither lost nor mixed between pools. Nearly all of them end by comparing free bytes with the
 * value read from the fresh pool, so a leaked or unmerged block shows up as a difference.
 */
#include "core/mem/pools/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/mem/address_poisoning.h"
#include "pool_test_support.h"

namespace {

using mem::pools::BufferPool;
constexpr std::size_t H = BufferPool::kHeaderSize;
constexpr std::size_t G = BufferPool::kGranule;

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A pool over a buffer of the test's own; `whole` is what one request can take from the fresh pool.
struct Fixture {
  // Members are built in declaration order, so the lock and the buffer exist before the pool that
  // uses them and are destroyed after it. The pool gets a lock only when locked is true.
  explicit Fixture(std::size_t size = 4096, bool locked = false)
      : buffer(new std::uint8_t[size]), held(buffer.get(), size, locked ? &lock : nullptr, "test"), pool(*held) {
    whole = pool.getFreeBytes();
  }

  void* alloc(std::size_t size, std::size_t align = G) { return pool.allocate(size, align, 0, mem::kKindRaw); }
  void* realloc(void* p, std::size_t size, std::size_t align = G) {
    return pool.reallocate(p, size, align, 0, mem::kKindRaw);
  }
  void free(void* p) { pool.free(p, 0, mem::kKindRaw); }

  std::recursive_mutex lock;
  std::unique_ptr<std::uint8_t[]> buffer;
  testsupport::InPlace<BufferPool> held;
  BufferPool& pool;
  std::size_t whole = 0;
};

struct Case {
  const char* name;
  std::function<void(Fixture&)> run;
};

// Blocks of 64 bytes take 64 + H of the buffer each.
constexpr std::size_t kBlock = 64;
// Two neighbouring blocks of this size have payloads kSpan apart.
constexpr std::size_t kSpan = kBlock + H;

const Case kCases[] = {
    {"FreshPoolIsOneFreeBlockTakenWhole",
     [](Fixture& f) {
       EXPECT_EQ(f.pool.getUsedBytes(), 0u);
       // The whole payload goes out as one block with no rest to split off, so even one more byte
       // is refused.
       void* p = f.alloc(f.whole);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(f.pool.getFreeBytes(), 0u);
       EXPECT_EQ(f.alloc(1), nullptr);
       f.free(p);
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
       // The same address again shows that the free restored the original single block.
       EXPECT_EQ(f.alloc(f.whole), p);
     }},
    {"SplitLeavesTheRestFree",
     [](Fixture& f) {
       void* p = f.alloc(5);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(addr(p) % G, 0u);
       EXPECT_EQ(f.pool.getUsedBytes(), G);
       // 5 bytes are rounded up to one granule, and the free rest pays for a header of its own.
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole - G - H);
     }},
    {"MostRecentlyFreedBlockIsReusedFirst",
     [](Fixture& f) {
       void* a = f.alloc(kBlock);
       void* x = f.alloc(kBlock);
       void* b = f.alloc(kBlock);
       void* y = f.alloc(kBlock);
       f.free(a);
       f.free(b);
       // x and y stay busy to keep a and b from merging with each other or with the tail, so the
       // order of reuse is visible: last freed, first out.
       EXPECT_EQ(f.alloc(kBlock), b);
       EXPECT_EQ(f.alloc(kBlock), a);
       (void)x;
       (void)y;
     }},
    {"MergeWithBothNeighboursLeftRightMiddle",
     [](Fixture& f) {
       void* a = f.alloc(kBlock);
       void* b = f.alloc(kBlock);
       void* c = f.alloc(kBlock);
       void* fence = f.alloc(kBlock);
       f.free(a);
       f.free(c);
       // Both neighbours are already free, so this one call must join three blocks. The fence
       // keeps them apart from the free tail.
       f.free(b);
       // One block again: the three spans less one header.
       EXPECT_EQ(f.alloc(3 * kSpan - H), a);
       f.free(a);
       f.free(fence);
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
     }},
    {"MergeIntoTheFreeTail",
     [](Fixture& f) {
       void* a = f.alloc(kBlock);
       void* b = f.alloc(kBlock);
       f.free(b);
       // b has already joined the tail, so freeing a has to merge with that larger block.
       f.free(a);
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
       EXPECT_EQ(f.alloc(f.whole), a);
     }},
    {"LargeAlignmentLeavesAFreeBlockInFront",
     [](Fixture& f) {
       // The pad sets where the free block starts: far enough below a 256 boundary.
       auto front = [](void* pad, std::size_t size) {
         std::uintptr_t start = addr(pad) + size;
         // Bytes between the end of the pad and the header of a block whose payload lies on the
         // next 256 boundary.
         return ((start + H + 255) & ~std::uintptr_t{255}) - H - start;
       };
       void* pad = f.alloc(8);
       // A gap of H or less cannot hold a free block. A pad of 72 instead of 8 moves the start up
       // by 64, so a gap of 0 becomes 192.
       if (front(pad, 8) <= H) {
         f.free(pad);
         pad = f.alloc(72);
         ASSERT_GT(front(pad, 72), H);
       }
       void* p = f.alloc(100, 256);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(addr(p) % 256, 0u);
       // The small request is served from the gap between pad and p, which proves that the gap
       // became a usable free block.
       void* q = f.alloc(8);
       EXPECT_LT(addr(q), addr(p));
       EXPECT_GT(addr(q), addr(pad));
     }},
    {"SmallAlignmentLeavesNoFreeBlockInFront",
     [](Fixture& f) {
       void* pad = f.alloc(8);
       void* p = f.alloc(8, 16);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(addr(p) % 16, 0u);
       // The gap for 16 alignment is at most one granule, too small for a block, so the next
       // request lands behind p.
       EXPECT_GT(addr(f.alloc(8)), addr(p));
       (void)pad;
     }},
    {"ShrinkBeforeABusyBlockKeepsTheSlack",
     [](Fixture& f) {
       void* a = f.alloc(kBlock);
       void* fence = f.alloc(kBlock);
       std::size_t freeBefore = f.pool.getFreeBytes();
       // The granule given up cannot hold a block and the successor is busy, so it stays attached
       // to a.
       EXPECT_EQ(f.realloc(a, kBlock - G), a);
       // Used drops by the granule while free does not rise: slack counts as neither.
       EXPECT_EQ(f.pool.getUsedBytes(), 2 * kBlock - G);
       EXPECT_EQ(f.pool.getFreeBytes(), freeBefore);
       // Freeing returns the slack with the block.
       f.free(a);
       // A 64 byte request fits at a again only if the slack came back with the free.
       EXPECT_EQ(f.alloc(kBlock), a);
       (void)fence;
     }},
    {"ShrinkBeforeABusyBlockSplitsWhenTheRestHoldsABlock",
     [](Fixture& f) {
       void* a = f.alloc(4 * kBlock);
       void* fence = f.alloc(kBlock);
       std::size_t freeBefore = f.pool.getFreeBytes();
       EXPECT_EQ(f.realloc(a, kBlock), a);
       // Shrinking 256 to 64 releases 192 bytes, of which H becomes the header of the new free
       // block.
       EXPECT_EQ(f.pool.getFreeBytes(), freeBefore + 3 * kBlock - H);
       (void)fence;
     }},
    {"ShrinkBeforeAFreeBlockGrowsIt",
     [](Fixture& f) {
       void* a = f.alloc(2 * kBlock);
       std::size_t freeBefore = f.pool.getFreeBytes();
       EXPECT_EQ(f.realloc(a, G), a);
       // No header is deducted here: the free successor just starts earlier and gains the full 128
       // - G bytes.
       EXPECT_EQ(f.pool.getFreeBytes(), freeBefore + 2 * kBlock - G);
     }},
    {"GrowInPlaceIntoAFreeSuccessor",
     [](Fixture& f) {
       auto* a = static_cast<std::uint8_t*>(f.alloc(kBlock));
       std::memset(a, 0x5A, kBlock);
       std::size_t freeBefore = f.pool.getFreeBytes();
       EXPECT_EQ(f.realloc(a, 3 * kBlock), a);
       // The successor's header moves up by 128 bytes, so free falls by just the growth.
       EXPECT_EQ(f.pool.getFreeBytes(), freeBefore - 2 * kBlock);
       EXPECT_EQ(a[kBlock - 1], 0x5A);
     }},
    {"GrowSwallowsASuccessorWithAHeaderOrLessLeft",
     [](Fixture& f) {
       void* a = f.alloc(kBlock);
       void* b = f.alloc(kBlock);
       void* fence = f.alloc(kBlock);
       f.free(b);
       std::size_t freeBefore = f.pool.getFreeBytes();
       // Leaves G bytes of b's span: too little for a block.
       EXPECT_EQ(f.realloc(a, kBlock + kSpan - G), a);
       // Only b's payload was counted as free, so that is what disappears; its header was never in
       // the figure.
       EXPECT_EQ(f.pool.getFreeBytes(), freeBefore - kBlock);
       f.free(a);
       // The freed block holds both payloads and b's former header, so the swallowed granule was
       // not lost.
       EXPECT_EQ(f.alloc(2 * kBlock + H), a);
       (void)fence;
     }},
    {"GrowMovesWhenTheSuccessorIsBusy",
     [](Fixture& f) {
       auto* a = static_cast<std::uint8_t*>(f.alloc(kBlock));
       void* fence = f.alloc(kBlock);
       for (std::size_t i = 0; i < kBlock; ++i) a[i] = static_cast<std::uint8_t>(i);
       auto* moved = static_cast<std::uint8_t*>(f.realloc(a, 2 * kBlock));
       ASSERT_NE(moved, nullptr);
       EXPECT_NE(moved, a);
       for (std::size_t i = 0; i < kBlock; ++i) EXPECT_EQ(moved[i], i);
       // The old place was freed by the move and, as the latest free block, is the first to be
       // reused.
       EXPECT_EQ(f.alloc(kBlock), a);
       (void)fence;
     }},
    {"GrowThatCannotBeServedKeepsTheBlock",
     [](Fixture& f) {
       auto* a = static_cast<std::uint8_t*>(f.alloc(kBlock));
       // The rest of the buffer is a single free block, so this takes all of it and leaves the
       // reallocation nowhere to go.
       void* fence = f.alloc(f.pool.getFreeBytes());
       ASSERT_NE(fence, nullptr);
       std::memset(a, 0x33, kBlock);
       // Null means failure here, and a is still owned by the caller with its bytes unchanged.
       EXPECT_EQ(f.realloc(a, 2 * kBlock), nullptr);
       for (std::size_t i = 0; i < kBlock; ++i) EXPECT_EQ(a[i], 0x33);
       f.free(a);
       f.free(fence);
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
     }},
    {"ExhaustionThenEverythingComesBack",
     [](Fixture& f) {
       std::vector<void*> blocks;
       while (void* p = f.alloc(kBlock)) blocks.push_back(p);
       // whole leaves out the first block's header, so whole + H bytes are available for spans of
       // kSpan each.
       EXPECT_EQ(blocks.size(), (f.whole + H) / kSpan);
       EXPECT_LE(f.pool.getFreeBytes(), kBlock);
       // Freeing every second block first leaves isolated holes; the second pass then has to merge
       // on both sides.
       for (std::size_t i = 0; i < blocks.size(); i += 2) f.free(blocks[i]);
       for (std::size_t i = 1; i < blocks.size(); i += 2) f.free(blocks[i]);
       EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
     }},
    {"RequestsOf4GiBOrMoreFail",
     [](Fixture& f) {
       EXPECT_EQ(f.alloc(std::size_t{1} << 32), nullptr);
       // Adding the header gives exactly 2^32, one more than 32 bits can hold, although the size
       // itself fits.
       EXPECT_EQ(f.alloc(0xFFFFFFFFu - H + 1), nullptr);
       void* a = f.alloc(8);
       EXPECT_EQ(f.realloc(a, 0xFFFFFFFFu), nullptr);
     }},
};

class BufferPoolCaseTest : public testing::TestWithParam<Case> {};

TEST_P(BufferPoolCaseTest, Holds) {
  Fixture f;
  GetParam().run(f);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, BufferPoolCaseTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One byte under the minimum, or a null buffer of any size, must give a pool that can be called
// but hands out nothing.
TEST(BufferPoolTest, TooSmallBuffersGiveAPoolThatRefusesEverything) {
  std::uint8_t small[BufferPool::kMinBufferSize - 1];
  testsupport::InPlace<BufferPool> pool(small, sizeof small, nullptr, "small");
  EXPECT_EQ(pool->allocate(1, 8, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(pool->getTotalBytes(), 0u);
  testsupport::InPlace<BufferPool> none(nullptr, 4096, nullptr, "none");
  EXPECT_EQ(none->allocate(1, 8, 0, mem::kKindRaw), nullptr);
  // Aligned so that no bytes are lost to aligning the start: at exactly the minimum size, one
  // granule must still fit.
  alignas(16) std::uint8_t least[BufferPool::kMinBufferSize];
  testsupport::InPlace<BufferPool> fits(least, sizeof least, nullptr, "least");
  EXPECT_NE(fits->allocate(G, 8, 0, mem::kKindRaw), nullptr);
}

TEST(BufferPoolTest, InPlaceCreationPutsLockAndPoolInTheBuffer) {
  alignas(16) std::uint8_t buffer[1024];
  BufferPool* pool = BufferPool::createInPlace(buffer, sizeof buffer, true, "inplace");
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(pool->lock(), nullptr);
  EXPECT_GE(addr(pool), addr(buffer));
  EXPECT_LT(addr(pool), addr(buffer) + sizeof buffer);
  void* p = pool->allocate(100, 16, 0, mem::kKindRaw);
  // The pool object comes first in the buffer and its blocks follow, so the usable part is smaller
  // than the buffer.
  EXPECT_GT(addr(p), addr(pool));
  EXPECT_LT(addr(p), addr(buffer) + sizeof buffer);
  EXPECT_EQ(pool->getTotalBytes(), pool->getUsedBytes() + pool->getFreeBytes());
  // Ends the pool object but not the buffer, which is reused below.
  BufferPool::destroyInPlace(pool);
  BufferPool::destroyInPlace(nullptr);
  EXPECT_EQ(BufferPool::createInPlace(nullptr, 1024, false, "null"), nullptr);
  // Room for the object but not for a working pool behind it must give null.
  EXPECT_EQ(BufferPool::createInPlace(buffer, sizeof(BufferPool) + 8, false, "tiny"), nullptr);
}

TEST(BufferPoolTest, DumpPrintsTheHeader) {
  Fixture f;
  void* a = f.alloc(24);
  void* b = f.alloc(24);
  f.free(a);
  testing::internal::CaptureStdout();
  // dumpBlock takes the header address, which lies H below the pointer that allocate returned.
  BufferPool::dumpBlock(static_cast<std::uint8_t*>(b) - H);
  BufferPool::dumpBlock(static_cast<std::uint8_t*>(a) - H);
  std::string out = testing::internal::GetCapturedStdout();
  // The first block follows the head and the permanent first block; b's rest
  // is the free tail, and a went to the front of the free ring, after the head.
  auto* ha = static_cast<std::uint8_t*>(a) - H;
  auto* hb = static_cast<std::uint8_t*>(b) - H;
  // 24 is already a multiple of the granule, so the next header follows b's payload directly and
  // equals its allocationEnd.
  void* tailBlock = static_cast<std::uint8_t*>(b) + 24;
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "memBlock at addr: %p\n  prev = %p\n  next = %p\n  state = busy\n    allocationEnd = %p\n"
                "memBlock at addr: %p\n  prev = %p\n  next = %p\n  state = free\n    free.prev = %p\n"
                "    free.next = %p\n",
                static_cast<void*>(hb), static_cast<void*>(ha), tailBlock, tailBlock, static_cast<void*>(ha),
                static_cast<void*>(ha - H), static_cast<void*>(hb), static_cast<void*>(ha - 2 * H), tailBlock);
  EXPECT_EQ(out, expected);
}

// Random traffic against a model of the live blocks: every block aligned,
// inside the buffer, apart from the others, its bytes kept across moves, and
// the used bytes exactly the rounded sizes. Under AddressSanitizer a stray
// access of the pool or of the test to a header or free space fails the run.
// The larger pool keeps freed blocks for reuse, the small one hardly any.
class BufferPoolTrafficTest : public testing::TestWithParam<std::size_t> {};

TEST_P(BufferPoolTrafficTest, RandomTrafficMatchesAModel) {
  const std::size_t bufferSize = GetParam();
  Fixture f(bufferSize, true);
  struct Live {
    std::size_t size;
    std::uint8_t fill;
  };
  std::map<std::uintptr_t, Live> model;
  // The fixed seed repeats the same sequence of operations on each run.
  std::mt19937 rng(12345);
  auto roundUp = [](std::size_t s) { return (s + G - 1) & ~(G - 1); };
  auto check = [&](std::uintptr_t p, const Live& l) {
    for (std::size_t i = 0; i < l.size; ++i) ASSERT_EQ(reinterpret_cast<std::uint8_t*>(p)[i], l.fill);
  };
  auto place = [&](void* p, std::size_t size, std::size_t align) {
    ASSERT_EQ(addr(p) % align, 0u);
    ASSERT_GE(addr(p), addr(f.buffer.get()));
    ASSERT_LE(addr(p) + size, addr(f.buffer.get()) + bufferSize);
    // The model's blocks do not overlap, so comparing with the next and the previous one is enough
    // to rule out any overlap.
    auto next = model.lower_bound(addr(p));
    if (next != model.end()) {
      ASSERT_LE(addr(p) + size, next->first);
    }
    if (next != model.begin()) {
      auto prev = std::prev(next);
      ASSERT_LE(prev->first + prev->second.size, addr(p));
    }
  };
  const std::size_t aligns[] = {1, 8, 16, 32, 64, 128};
  for (int step = 0; step < 20000; ++step) {
    // 0 to 4 allocate, 5 to 7 free, 8 and 9 reallocate; an empty model forces an allocation.
    unsigned op = rng() % 10;
    if (op < 5 || model.empty()) {
      std::size_t size = 1 + rng() % 700;
      std::size_t align = aligns[rng() % 6];
      void* p = f.alloc(size, align);
      // A full pool is a valid outcome, above all with the small buffer, so a refusal is skipped.
      if (!p) continue;
      // Requests aligned below a granule are still checked for granule alignment.
      place(p, size, align < G ? G : align);
      auto fill = static_cast<std::uint8_t>(rng());
      std::memset(p, fill, size);
      model[addr(p)] = {size, fill};
    } else {
      auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
      check(it->first, it->second);
      // A copy, because erasing the entry invalidates the iterator while the size and fill are
      // still needed.
      Live l = it->second;
      void* old = reinterpret_cast<void*>(it->first);
      if (op < 8) {
        model.erase(it);
        f.free(old);
      } else {
        std::size_t size = 1 + rng() % 900;
        void* p = f.realloc(old, size);
        // A failed reallocation leaves the old block live, so its model entry must stay.
        if (!p) continue;
        model.erase(it);
        // Only the first min(old, new) bytes are promised to survive: going from 500 to 200 checks
        // 200.
        Live moved{size < l.size ? size : l.size, l.fill};
        place(p, size, G);
        check(addr(p), moved);
        std::memset(p, l.fill, size);
        model[addr(p)] = {size, l.fill};
      }
    }
    if (step % 97 == 0) {
      std::size_t used = 0;
      // Blocks kept for reuse must not be counted as used, or this sum would fall short of the
      // pool's figure.
      for (const auto& [p, l] : model) used += roundUp(l.size);
      ASSERT_EQ(f.pool.getUsedBytes(), used);
    }
  }
  for (const auto& [p, l] : model) f.free(reinterpret_cast<void*>(p));
  EXPECT_EQ(f.pool.getUsedBytes(), 0u);
  EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferPoolTrafficTest, testing::Values(64 * 1024, 1024 * 1024));

// A locked pool keeps what a thread frees for that thread's next request of
// the size class; kept blocks are neither used nor, to other threads, free.
TEST(BufferPoolTest, LockedPoolReusesAFreedBlockOfTheClass) {
  Fixture f(1024 * 1024, true);
  void* a = f.alloc(100);
  void* other = f.alloc(300);
  f.free(a);
  // Just the 300 byte block, rounded up to 304; the freed one no longer counts although it is
  // kept.
  EXPECT_EQ(f.pool.getUsedBytes(), 304u);
  void* b = f.alloc(90);
  EXPECT_EQ(b, a);
  // The reused block is charged for the new request, 90 rounded to 96, not for the 104 it had
  // before.
  EXPECT_EQ(f.pool.getUsedBytes(), 304u + 96u);
  // A larger request than the class holds does not take it.
  f.free(b);
  void* c = f.alloc(200);
  EXPECT_NE(c, a);
  f.free(c);
  f.free(other);
  EXPECT_EQ(f.pool.getUsedBytes(), 0u);
  EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
  // Alignments up to 16 are served from kept blocks; larger ones never.
  for (std::size_t align : {1, 8, 16, 64, 256}) {
    void* p = f.alloc(40, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(addr(p) % align, 0u);
    f.free(p);
  }
  EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
}

// A reused block grows within what its class took, and a block of the class
// that a reallocation moved still goes back whole.
TEST(BufferPoolTest, KeptBlocksResizeAndFreeLikeAnyOther) {
  Fixture f(1024 * 1024, true);
  auto* p = static_cast<std::uint8_t*>(f.alloc(20));
  std::memset(p, 7, 20);
  // 20 bytes round up to 24, yet growing to 32 stays in place because the class took at least that
  // much.
  EXPECT_EQ(f.realloc(p, 32), p);
  EXPECT_EQ(f.pool.getUsedBytes(), 32u);
  // 600 is beyond the block's class, so the data moves and the first 20 bytes must come along.
  auto* q = static_cast<std::uint8_t*>(f.realloc(p, 600));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q[i], 7);
  EXPECT_EQ(f.pool.getUsedBytes(), 600u);
  // Shrinking stays in place, and the used bytes fall to the new size.
  EXPECT_EQ(f.realloc(q, 8), q);
  EXPECT_EQ(f.pool.getUsedBytes(), 8u);
  f.free(q);
  EXPECT_EQ(f.pool.getUsedBytes(), 0u);
  EXPECT_EQ(f.pool.getFreeBytes(), f.whole);
}

// A thread that frees to more pools than it keeps caches for gives the
// oldest cache's blocks back to make room: nothing is lost either way.
TEST(BufferPoolTest, ManyPoolsFromOneThreadLoseNoBlocks) {
  std::vector<std::unique_ptr<Fixture>> pools;
  for (int i = 0; i < 12; ++i) pools.push_back(std::make_unique<Fixture>(256 * 1024, true));
  // Going through all pools in turn makes the thread switch caches over and over; sizes are 100,
  // 108 and 116 by round.
  for (int round = 0; round < 3; ++round)
    for (auto& f : pools) f->free(f->alloc(100 + 8 * static_cast<std::size_t>(round)));
  for (auto& f : pools) {
    EXPECT_EQ(f->pool.getUsedBytes(), 0u);
    EXPECT_EQ(f->pool.getFreeBytes(), f->whole);
  }
}

// Pools whose ids are the slot count apart look for their caches in the same
// slot first; interleaved requests to them never get one another's blocks.
TEST(BufferPoolTest, PoolsSharingAPreferredSlotKeepTheirOwnBlocks) {
  constexpr std::size_t kSize = 256 * 1024;
  std::vector<std::unique_ptr<Fixture>> pools;
  for (int i = 0; i < 19; ++i) pools.push_back(std::make_unique<Fixture>(kSize, true));
  for (int round = 0; round < 4; ++round) {
    // All blocks of a round are held before any is freed, so a block given out twice or by the
    // wrong pool cannot be hidden by an early free.
    std::vector<std::vector<void*>> held(pools.size());
    for (std::size_t i = 0; i < 24; ++i)
      for (std::size_t p = 0; p < pools.size(); ++p) {
        // Sizes run from 16 to 456 in steps of 40 and shift with the pool index, so neighbouring
        // pools ask for different classes at the same step.
        auto* b = static_cast<std::uint8_t*>(pools[p]->alloc(16 + 40 * ((i + p + round) % 12)));
        ASSERT_NE(b, nullptr);
        // A block from another pool's cache would lie outside this pool's buffer.
        EXPECT_TRUE(b >= pools[p]->buffer.get() && b < pools[p]->buffer.get() + kSize);
        held[p].push_back(b);
      }
    for (std::size_t p = 0; p < pools.size(); ++p)
      for (void* b : held[p]) pools[p]->free(b);
  }
  for (auto& f : pools) {
    EXPECT_EQ(f->pool.getUsedBytes(), 0u);
    EXPECT_EQ(f->pool.getFreeBytes(), f->whole);
  }
}

// Blocks a thread keeps for a pool go with the pool: a new pool over the same
// memory at the same address starts from a whole free buffer.
TEST(BufferPoolTest, DestroyedPoolLeavesNoKeptBlocksBehind) {
  constexpr std::size_t kSize = 1024 * 1024;
  std::vector<std::uint8_t> buffer(kSize);
  std::recursive_mutex lock;
  alignas(BufferPool) unsigned char storage[sizeof(BufferPool)];
  std::size_t whole = 0;
  for (int round = 0; round < 2; ++round) {
    // Both rounds build the pool at the same address over the same memory, so a cache recognised
    // by address alone would offer stale blocks in round 1.
    auto* pool = new (storage) BufferPool(buffer.data(), kSize, &lock, "again");
    // Holds the sole reference, so the pool is destroyed at the end of the round while storage,
    // buffer and lock live on.
    mem::PoolRef ref(pool);
    if (round == 0) whole = pool->getFreeBytes();
    EXPECT_EQ(pool->getUsedBytes(), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i) blocks.push_back(pool->allocate(64 + 16 * (i % 5), 8, 0, mem::kKindRaw));
    for (void* b : blocks) pool->free(b, 0, mem::kKindRaw);
    EXPECT_EQ(pool->getUsedBytes(), 0u);
    if (round == 1) {
      // Equal only if round 0 left no kept blocks that round 1 could pick up.
      EXPECT_EQ(pool->getFreeBytes(), whole);
    }
  }
}

#ifdef MEM_ADDRESS_POISONING
TEST(BufferPoolDeathTest, OverrunAndUseAfterFreeAreCaught) {
  Fixture f;
  // 13 bytes are rounded up to 16, but p[13] must already be caught: the rounding is poisoned as
  // well. The writes go through volatile so that they are not optimised away.
  auto* p = static_cast<volatile std::uint8_t*>(f.alloc(13));
  p[12] = 1;
  // The write happens in a child process, so the pool here is unharmed and the block can still be
  // freed.
  EXPECT_DEATH(p[13] = 1, "AddressSanitizer");
  f.free(const_cast<std::uint8_t*>(p));
  EXPECT_DEATH(p[0] = 1, "use-after-poison");
}
#endif

}  // namespace
