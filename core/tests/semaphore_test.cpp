/*
 * Tests a counting semaphore with an upper limit, first on one thread and then with blocked
 * waiters. A release adds counts, a successful wait takes one, and releaseWaiters lets go the
 * threads blocked at that moment without leaving a count behind. The tests with blocked waiters
 * poll waiterCount before they release, because otherwise the result would depend on which thread
 * ran first.
 */
#include "core/thread/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/tests/thread_helpers.h"

namespace {

using testing_threads::FnThread;
using testing_threads::waitUntil;

// A release works whole or not at all: 3 more on a count of 3 with a maximum of 5 fails and leaves
// 3. The initial count is cut to the maximum instead, so {4, 9, 1} starts at 4. Releasing 0
// succeeds.
TEST(SemaphoreTest, ReleasePastTheMaximumFailsAndChangesNothing) {
  struct Case {
    std::uint32_t maximum, initial, release;
    bool ok;
    std::uint32_t after;
  };
  const Case cases[] = {
      {1, 0, 1, true, 1}, {1, 1, 1, false, 1}, {16, 0, 16, true, 16}, {16, 0, 17, false, 0},
      {5, 3, 2, true, 5}, {5, 3, 3, false, 3}, {4, 9, 1, false, 4},   {3, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    thread::Semaphore s(c.maximum, c.initial);
    EXPECT_EQ(s.release(c.release), c.ok) << c.maximum << " " << c.initial << " " << c.release;
    EXPECT_EQ(s.count(), c.after) << c.maximum << " " << c.initial << " " << c.release;
  }
}

// With a limit of 0, waitMs does not block: it takes a count if there is one and fails otherwise.
// Waits that timed out must no longer show in waiterCount.
TEST(SemaphoreTest, TimedWaitsTimeOutWithoutACount) {
  thread::Semaphore s(2);
  EXPECT_FALSE(s.waitMs(0));
  EXPECT_FALSE(s.waitMs(2));
  EXPECT_FALSE(s.tryWait());
  EXPECT_EQ(s.waiterCount(), 0u);
  ASSERT_TRUE(s.release(2));
  EXPECT_TRUE(s.waitMs(0));
  EXPECT_TRUE(s.tryWait());
  EXPECT_FALSE(s.waitMs(1));
  EXPECT_EQ(s.count(), 0u);
}

TEST(SemaphoreTest, ReleaseWaitersWithoutWaitersTouchesNothing) {
  thread::Semaphore s(1);
  EXPECT_EQ(s.releaseWaiters(), 0u);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_FALSE(s.tryWait());
}

TEST(SemaphoreTest, ExactlyTheAnnouncedWaitersWake) {
  thread::Semaphore s(1);
  std::atomic<int> woken{0};
  std::vector<std::unique_ptr<FnThread>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::make_unique<FnThread>([&] {
      s.wait();
      ++woken;
    }));
    ASSERT_TRUE(waiters.back()->start());
  }
  ASSERT_TRUE(waitUntil([&] { return s.waiterCount() == 3; }));
  // More than the maximum count: the waiters are released all the same.
  EXPECT_EQ(s.releaseWaiters(), 3u);
  for (auto& w : waiters) w->join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(s.count(), 0u);

  // Starts waiting after the three were let go. A count left over from releaseWaiters would let
  // this thread through at once, and woken would reach 4 before the release below.
  FnThread late([&] {
    s.wait();
    ++woken;
  });
  ASSERT_TRUE(late.start());
  ASSERT_TRUE(waitUntil([&] { return s.waiterCount() == 1; }));
  EXPECT_EQ(woken.load(), 3);
  ASSERT_TRUE(s.release());
  late.join();
  EXPECT_EQ(woken.load(), 4);
  EXPECT_EQ(s.waiterCount(), 0u);
  EXPECT_EQ(s.count(), 0u);
}

// Releasing 3 counts to 4 blocked threads wakes three of them and leaves one waiting with the
// count at 0. The fourth is let go by releaseWaiters, and its timed wait reports success too.
TEST(SemaphoreTest, CountsWakeBlockedWaitersOneEach) {
  thread::Semaphore s(8);
  std::atomic<int> woken{0};
  std::vector<std::unique_ptr<FnThread>> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(std::make_unique<FnThread>([&] {
      EXPECT_TRUE(s.waitMs(60000));
      ++woken;
    }));
    ASSERT_TRUE(waiters.back()->start());
  }
  ASSERT_TRUE(waitUntil([&] { return s.waiterCount() == 4; }));
  ASSERT_TRUE(s.release(3));
  ASSERT_TRUE(waitUntil([&] { return woken.load() == 3; }));
  EXPECT_EQ(s.waiterCount(), 1u);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.releaseWaiters(), 1u);
  for (auto& w : waiters) w->join();
  EXPECT_EQ(woken.load(), 4);
  EXPECT_EQ(s.count(), 0u);
}

// The waiter may end the semaphore as soon as it has its count, while the
// release that gave it the count is still waking it.
TEST(SemaphoreTest, AWaiterMayEndTheSemaphoreAtOnce) {
  constexpr int kRounds = 2000;
  thread::Semaphore next(1);
  std::atomic<thread::Semaphore*> current{nullptr};
  FnThread releaser([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Ends the loop on a timeout, so that the join below can return even if the main thread
      // stopped early.
      if (!next.waitMs(testing_threads::kWaitLimitMs)) break;
      EXPECT_TRUE(current.load(std::memory_order_acquire)->release());
    }
  });
  ASSERT_TRUE(releaser.start());
  for (int round = 0; round < kRounds; ++round) {
    auto s = std::make_unique<thread::Semaphore>(1);
    // Must come before next.release(), which tells the releaser that this round's semaphore is
    // ready to be used.
    current.store(s.get(), std::memory_order_release);
    ASSERT_TRUE(next.release());
    // The semaphore is destroyed right after this wait, at the end of the round, so release() must
    // not touch it once the waiter can return.
    EXPECT_TRUE(s->waitMs(testing_threads::kWaitLimitMs));
  }
  releaser.join();
}

}  // namespace
