#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "sound/lock_free_stack.h"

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

}  // namespace
