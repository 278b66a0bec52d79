#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/mem/pools/fixed_size_pool.h"
#include "pool_test_support.h"

namespace {

using mem::pools::FixedSizePool;

// Every block is free, and comes out of the pool exactly once.
void expectEveryBlockFreeOnce(FixedSizePool& pool, std::size_t blocks) {
  EXPECT_EQ(pool.freeCount(), blocks);
  std::vector<void*> all;
  while (void* p = pool.allocate(pool.blockSize(), 8, 0, mem::kKindRaw)) all.push_back(p);
  EXPECT_EQ(all.size(), blocks);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  for (void* p : all) pool.free(p, 0, mem::kKindRaw);
}

// Threads take, stamp, check and give back blocks as fast as they can, from a
// pool with fewer blocks than they would like to hold: pops and pushes race
// on the head all the time. A block handed to two holders at once shows as a
// stamp changed under its holder's feet.
TEST(FixedSizePoolThreadedTest, ConcurrentTrafficNeverSharesABlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  constexpr int kHold = 6;
  constexpr std::size_t kBlocks = 16;
  constexpr std::size_t kBlockSize = 32;
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(kBlocks, kBlockSize) + kBlockSize);
  testsupport::InPlace<FixedSizePool> pool(memory.data(), memory.size(), kBlockSize, "threaded");
  ASSERT_EQ(pool->blockCount(), kBlocks);

  std::atomic<int> shared{0};
  std::atomic<int> empty{0};
  auto work = [&](int id) {
    std::uint64_t* held[kHold] = {};
    for (int round = 0; round < kRounds; ++round) {
      int slot = round % kHold;
      if (std::uint64_t* p = held[slot]) {
        for (int w = 0; w < 4; ++w)
          if (p[w] != static_cast<std::uint64_t>(id) * 1000003u + static_cast<std::uint64_t>(round - kHold))
            shared.fetch_add(1);
        pool->free(p, 0, mem::kKindRaw);
        held[slot] = nullptr;
      }
      auto* p = static_cast<std::uint64_t*>(pool->allocate(kBlockSize, 8, 0, mem::kKindRaw));
      if (!p) {
        empty.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      for (int w = 0; w < 4; ++w) p[w] = static_cast<std::uint64_t>(id) * 1000003u + static_cast<std::uint64_t>(round);
      held[slot] = p;
    }
    for (std::uint64_t* p : held)
      if (p) pool->free(p, 0, mem::kKindRaw);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();

  EXPECT_EQ(shared.load(), 0);
  expectEveryBlockFreeOnce(*pool, kBlocks);
}

// Blocks a thread freed wait in its own list; when the thread ends they are
// all back, and a block freed on another thread than took it counts once.
TEST(FixedSizePoolThreadedTest, EndedThreadsGiveTheirBlocksBack) {
  constexpr std::size_t kBlocks = 256;
  constexpr std::size_t kBlockSize = 64;
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(kBlocks, kBlockSize) + kBlockSize);
  testsupport::InPlace<FixedSizePool> pool(memory.data(), memory.size(), kBlockSize, "ending");
  ASSERT_EQ(pool->blockCount(), kBlocks);
  ASSERT_GT(pool->threadCacheCapacity(), 0u);
  void* handedOver = nullptr;
  std::thread([&] {
    std::vector<void*> taken;
    for (std::size_t i = 0; i < kBlocks; ++i) taken.push_back(pool->allocate(kBlockSize, 8, 0, mem::kKindRaw));
    EXPECT_EQ(pool->freeCount(), 0u);
    handedOver = taken.back();
    taken.pop_back();
    for (void* p : taken) pool->free(p, 0, mem::kKindRaw);
    EXPECT_EQ(pool->freeCount(), kBlocks - 1);
  }).join();
  EXPECT_EQ(pool->freeCount(), kBlocks - 1);
  pool->free(handedOver, 0, mem::kKindRaw);
  expectEveryBlockFreeOnce(*pool, kBlocks);
}

// Blocks freed on a thread that lives on wait in its list, yet another thread
// whose shared list is empty gets them: the pool refuses only when every block
// is in use.
TEST(FixedSizePoolThreadedTest, BlocksWaitingInAnotherThreadsListAreNotRefused) {
  constexpr std::size_t kBlocks = 64;
  constexpr std::size_t kBlockSize = 32;
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(kBlocks, kBlockSize) + kBlockSize);
  testsupport::InPlace<FixedSizePool> pool(memory.data(), memory.size(), kBlockSize, "waiting");
  const std::size_t kept = pool->threadCacheCapacity();
  ASSERT_GT(kept, 0u);

  std::atomic<int> step{0};
  std::vector<void*> heldByOwner;
  std::thread owner([&] {
    while (void* p = pool->allocate(kBlockSize, 8, 0, mem::kKindRaw)) heldByOwner.push_back(p);
    for (std::size_t i = 0; i < kept; ++i) {
      pool->free(heldByOwner.back(), 0, mem::kKindRaw);
      heldByOwner.pop_back();
    }
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    // Its list was taken: it goes on as if it had none.
    void* again = pool->allocate(kBlockSize, 8, 0, mem::kKindRaw);
    EXPECT_EQ(again, nullptr);
    for (void* p : heldByOwner) pool->free(p, 0, mem::kKindRaw);
  });
  while (step.load() != 1) std::this_thread::yield();
  EXPECT_EQ(pool->freeCount(), kept);
  std::vector<void*> taken;
  while (void* p = pool->allocate(kBlockSize, 8, 0, mem::kKindRaw)) taken.push_back(p);
  EXPECT_EQ(taken.size(), kept);
  EXPECT_EQ(pool->freeCount(), 0u);
  step.store(2);
  owner.join();
  for (void* p : taken) pool->free(p, 0, mem::kKindRaw);
  expectEveryBlockFreeOnce(*pool, kBlocks);
}

// A thread has lists for a few pools only; with more pools than that, some
// pools share the place they look first and the last go without a list. Each
// pool still hands out only its own blocks and counts them right.
TEST(FixedSizePoolThreadedTest, MorePoolsThanAThreadHasListsFor) {
  constexpr std::size_t kPools = 19;
  constexpr std::size_t kBlocks = 64;
  constexpr std::size_t kBlockSize = 32;
  std::vector<std::vector<std::uint8_t>> memory(kPools);
  std::vector<std::unique_ptr<testsupport::InPlace<FixedSizePool>>> pools;
  for (auto& m : memory) {
    m.resize(FixedSizePool::bytesFor(kBlocks, kBlockSize) + kBlockSize);
    pools.push_back(std::make_unique<testsupport::InPlace<FixedSizePool>>(m.data(), m.size(), kBlockSize, "many"));
  }
  std::thread([&] {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::vector<void*>> held(kPools);
      for (std::size_t i = 0; i < kBlocks; ++i)
        for (std::size_t p = 0; p < kPools; ++p) {
          void* b = (*pools[p])->allocate(kBlockSize, 8, 0, mem::kKindRaw);
          ASSERT_NE(b, nullptr);
          auto* at = static_cast<std::uint8_t*>(b);
          EXPECT_TRUE(at >= memory[p].data() && at < memory[p].data() + memory[p].size());
          held[p].push_back(b);
        }
      for (std::size_t p = 0; p < kPools; ++p) {
        EXPECT_EQ((*pools[p])->allocate(kBlockSize, 8, 0, mem::kKindRaw), nullptr);
        EXPECT_EQ((*pools[p])->freeCount(), 0u);
        for (void* b : held[p]) (*pools[p])->free(b, 0, mem::kKindRaw);
        EXPECT_EQ((*pools[p])->freeCount(), kBlocks);
      }
    }
  }).join();
  for (auto& pool : pools) expectEveryBlockFreeOnce(**pool, kBlocks);
}

// A pool that goes while a thread still holds a list for it: the thread's end
// must not touch the pool, and a new pool in the same place starts afresh.
TEST(FixedSizePoolThreadedTest, APoolMayGoBeforeTheThreadsThatUsedIt) {
  constexpr std::size_t kBlocks = 64;
  constexpr std::size_t kBlockSize = 32;
  std::vector<std::uint8_t> memory(FixedSizePool::bytesFor(kBlocks, kBlockSize) + kBlockSize);
  std::atomic<int> step{0};
  auto* pool = new testsupport::InPlace<FixedSizePool>(memory.data(), memory.size(), kBlockSize, "short");
  std::thread user([&] {
    void* p = (*pool)->allocate(kBlockSize, 8, 0, mem::kKindRaw);
    (*pool)->free(p, 0, mem::kKindRaw);
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    // Another pool now; the stale list must not be taken for it.
    auto* again = new testsupport::InPlace<FixedSizePool>(memory.data(), memory.size(), kBlockSize, "again");
    std::vector<void*> all;
    while (void* b = (*again)->allocate(kBlockSize, 8, 0, mem::kKindRaw)) all.push_back(b);
    EXPECT_EQ(all.size(), kBlocks);
    for (void* b : all) (*again)->free(b, 0, mem::kKindRaw);
    EXPECT_EQ((*again)->freeCount(), kBlocks);
    delete again;
  });
  while (step.load() != 1) std::this_thread::yield();
  delete pool;
  step.store(2);
  user.join();
}

}  // namespace
