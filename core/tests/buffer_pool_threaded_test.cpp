#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/mem/pools/buffer_pool.h"
#include "pool_test_support.h"

namespace {

using mem::pools::BufferPool;

struct LockedPool {
  explicit LockedPool(std::size_t size) : buffer(size), held(buffer.data(), size, &lock, "threaded") {
    whole = held->getFreeBytes();
  }
  std::recursive_mutex lock;
  std::vector<std::uint8_t> buffer;
  testsupport::InPlace<BufferPool> held;
  std::size_t whole = 0;
};

// Blocks made by one thread and freed by another land in the freeing thread's
// cache and serve its own requests; stamps show a block never has two holders.
// Once the threads have ended, every block they kept is back in the chain.
TEST(BufferPoolThreadedTest, BlocksFreedAcrossThreadsAreReusedAndGivenBackAtThreadEnd) {
  LockedPool p(4 * 1024 * 1024);
  BufferPool& pool = *p.held;
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  // One mailbox per thread: its left neighbour drops blocks in, it frees them.
  struct Mailbox {
    std::mutex m;
    std::vector<std::uint64_t*> blocks;
  };
  Mailbox boxes[kThreads];
  std::atomic<int> broken{0};
  auto stamp = [](std::uint64_t* b, std::size_t words, std::uint64_t v) {
    for (std::size_t w = 0; w < words; ++w) b[w] = v;
  };
  auto work = [&](int id) {
    std::vector<std::pair<std::uint64_t*, std::uint64_t>> own;
    for (int round = 0; round < kRounds; ++round) {
      std::size_t size = 16 + static_cast<std::size_t>((round * 37 + id * 11) % 1500);
      auto* b = static_cast<std::uint64_t*>(pool.allocate(size, 8, 0, mem::kKindRaw));
      if (!b) continue;
      std::uint64_t v = static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint64_t>(round);
      stamp(b, 2, v);
      own.emplace_back(b, v);
      if (own.size() == 8) {
        for (auto& [q, w] : own)
          if (q[0] != w || q[1] != w) broken.fetch_add(1);
        std::lock_guard<std::mutex> g(boxes[(id + 1) % kThreads].m);
        for (auto& [q, w] : own) boxes[(id + 1) % kThreads].blocks.push_back(q);
        own.clear();
      }
      std::vector<std::uint64_t*> mine;
      {
        std::lock_guard<std::mutex> g(boxes[id].m);
        mine.swap(boxes[id].blocks);
      }
      for (std::uint64_t* q : mine) pool.free(q, 0, mem::kKindRaw);
    }
    for (auto& [q, w] : own) pool.free(q, 0, mem::kKindRaw);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
  for (auto& t : threads) t.join();
  for (auto& box : boxes)
    for (std::uint64_t* q : box.blocks) pool.free(q, 0, mem::kKindRaw);
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(pool.getUsedBytes(), 0u);
  EXPECT_EQ(pool.getFreeBytes(), p.whole);
}

// A pool destroyed while another thread keeps blocks for it: that thread's
// later requests elsewhere and its end leave the dead pool alone.
TEST(BufferPoolThreadedTest, ThreadOutlivingAPoolItKeptBlocksForEndsCleanly) {
  auto doomed = std::make_unique<LockedPool>(1024 * 1024);
  LockedPool other(1024 * 1024);
  std::mutex m;
  std::condition_variable cv;
  int stage = 0;
  auto waitFor = [&](int s) {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return stage >= s; });
  };
  auto advance = [&](int s) {
    {
      std::lock_guard<std::mutex> g(m);
      stage = s;
    }
    cv.notify_all();
  };
  std::thread t([&] {
    for (int i = 0; i < 20; ++i) doomed->held->free(doomed->held->allocate(100, 8, 0, mem::kKindRaw), 0, mem::kKindRaw);
    advance(1);
    waitFor(2);
    for (int i = 0; i < 20; ++i) other.held->free(other.held->allocate(100, 8, 0, mem::kKindRaw), 0, mem::kKindRaw);
  });
  waitFor(1);
  doomed.reset();
  advance(2);
  t.join();
  EXPECT_EQ(other.held->getUsedBytes(), 0u);
  EXPECT_EQ(other.held->getFreeBytes(), other.whole);
}

}  // namespace
