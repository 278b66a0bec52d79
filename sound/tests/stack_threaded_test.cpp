#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "core/mem/pools/wrapping_pool.h"
#include "sound/lock_free_stack.h"
#include "sound/pool_allocator.h"
#include "sound/system.h"

namespace {

struct Node {
  std::uint32_t id;
  std::uint32_t reserved = 0;
  Node* next = nullptr;
};

// Four threads pass nodes through one stack: each pushes what it holds and
// pops as many back, whoever pushed them. No node is lost or doubled.
TEST(LockFreeStackThreaded, FourThreadsLoseNothing) {
  constexpr int kThreads = 4, kNodes = 16, kRounds = 3000;
  sound::TypedLockFreeStack<Node> stack;
  std::vector<Node> nodes(kThreads * kNodes);
  std::vector<std::vector<Node*>> held(kThreads);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].id = static_cast<std::uint32_t>(i);
    held[i / kNodes].push_back(&nodes[i]);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Node*>& mine = held[t];
      for (int r = 0; r < kRounds; ++r) {
        std::size_t n = mine.size();
        for (Node* x : mine) stack.push(x);
        mine.clear();
        for (std::size_t k = 0; k < n; ++k)
          if (Node* x = stack.pop()) mine.push_back(x);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::multiset<std::uint32_t> seen;
  for (auto& mine : held)
    for (Node* x : mine) seen.insert(x->id);
  for (Node* x = stack.detachAll(); x; x = x->next) seen.insert(x->id);
  ASSERT_EQ(seen.size(), nodes.size());
  for (std::uint32_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(seen.count(i), 1u) << i;
}

// A host that refuses one request in four, from any thread.
class RefusingHost : public mem::pools::WrappingPool {
 public:
  RefusingHost() : WrappingPool(mem::getSystemDefaultPool(), "RefusingHost", "refusing") {}
  const char* getClassName() const override { return "RefusingHost"; }
  void destroy(std::uint32_t) override { Pool::destroy(1); }

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) override {
    if (asked_.fetch_add(1, std::memory_order_relaxed) % 4 == 3) return nullptr;
    return getWrappedPool()->allocate(size, align, addr, kind);
  }
  void* doReallocate(void* b, std::size_t s, std::size_t a, mem::CodeAddress addr, std::uint32_t k) override {
    return getWrappedPool()->reallocate(b, s, a, addr, k);
  }
  void doFree(void* b, mem::CodeAddress addr, std::uint32_t k) override { getWrappedPool()->free(b, addr, k); }

 private:
  std::atomic<unsigned> asked_{0};
};

// Every refusal purges the node allocators while the other threads pop their
// free lists: no node may be freed while a pop still reads its link (the
// address sanitizer sees it when one is).
TEST(PoolAllocatorThreaded, PurgesWhileThreeThreadsPop) {
  constexpr int kThreads = 3, kHeld = 8, kRounds = 20000;
  mem::PoolRef host(new RefusingHost());
  ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
  using Nodes = sound::PoolAllocator<16, 8>;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      void* held[kHeld];
      for (int r = 0; r < kRounds; ++r) {
        int n = 0;
        while (n < kHeld)
          if (void* node = Nodes::instance().allocate()) held[n++] = node;
        for (void* node : held) Nodes::instance().free(node);
      }
    });
  }
  for (auto& th : threads) th.join();
  sound::destroySystem();
}

}  // namespace
