/*
 * Runs work on threads through a thread::Service and checks how the runners are named, counted,
 * collected and refused. The fixture's pool counts live blocks, so a test can tell whether the
 * service gave back what it took. A Work item stops at a semaphore until the test opens it, which
 * lets a test fix the moment at which a runner may end. Because runners end on their own threads,
 * the tests poll with waitUntil, or destroy the service and rely on that to wait for them.
 */
#include "core/thread/service.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/tests/thread_helpers.h"
#include "core/thread/semaphore.h"

namespace {

using testing_threads::waitUntil;

// A pool over malloc that counts its live blocks and can be told to refuse.
class TestPool : public mem::Pool {
 public:
  TestPool() : Pool("service-test") {}
  const char* getClassName() const override { return "test::TestPool"; }
  // Fits only a pool made with new, as the fixture makes it.
  void destroy(std::uint32_t) override { delete this; }

  std::atomic<int> live{0};
  std::atomic<int> allowed{1 << 30};  // allocations still granted

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress, std::uint32_t) override {
    // fetch_sub returns the count from before the call: with 1 granted, the first call sees 1 and
    // passes, and the second sees 0 and gets null. Refusals keep lowering the count, so a test
    // sets it afresh.
    if (allowed.fetch_sub(1) <= 0) return nullptr;
    void* p = nullptr;
    // posix_memalign rejects alignments below the pointer size, so smaller ones are raised to it.
    // It reports failure through its return value.
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) return nullptr;
    ++live;
    return p;
  }
  void* doReallocate(void*, std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void* block, mem::CodeAddress, std::uint32_t) override {
    --live;
    std::free(block);
  }
};

// Work that may be held until the test lets it finish.
class Work : public thread::Runnable {
 public:
  // An item that is not held starts with one permit, so run() passes the gate at once; a held one
  // starts with none and blocks until letFinish().
  explicit Work(bool held = false) : gate_(1, held ? 0 : 1) {}
  void run() override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    // The name is stored before the gate and done is set after it, so a test that has seen done
    // may read threadName without a lock.
    gate_.wait();
    done = true;
  }
  void letFinish() { gate_.release(); }

  std::string threadName;
  std::atomic<bool> done{false};

 private:
  thread::Semaphore gate_;
};

class ServiceTest : public testing::Test {
 protected:
  // Must stand before ref, which is initialised from it. The reference lasts as long as the
  // fixture, so the counters can still be read after an inner scope has destroyed the service.
  TestPool* pool = new TestPool;
  mem::PoolRef ref{pool};
};

TEST_F(ServiceTest, RunnersAreNamedAfterTheRequestOrTheService) {
  Work unnamed, named;
  {
    thread::Service service(ref, false);
    ASSERT_TRUE(service.executeAsync(&unnamed, nullptr));
    ASSERT_TRUE(service.executeAsync(&named, "loader"));
    ASSERT_TRUE(waitUntil([&] {
      // This service was never started, so the test has to collect finished runners itself on each
      // round.
      service.collectFinished();
      return service.runnerCount() == 0;
    }));
  }
  // The system keeps 15 characters of "thread::Service::executeAsync".
  EXPECT_EQ(unnamed.threadName, "thread::Service");
  EXPECT_EQ(named.threadName, "loader");
  EXPECT_EQ(pool->live.load(), 0);
}

TEST_F(ServiceTest, CollectFinishedKeepsTheRunnerStillRunning) {
  thread::Service service(ref, false);
  // The held item sits between two quick ones, so collecting must take out the runners on both
  // sides and leave the one in the middle.
  Work first, middle(true), last;
  ASSERT_TRUE(service.executeAsync(&first, "first"));
  ASSERT_TRUE(service.executeAsync(&middle, "middle"));
  ASSERT_TRUE(service.executeAsync(&last, "last"));
  // Holds even if the quick items have already run, because a finished runner counts until it is
  // collected.
  EXPECT_EQ(service.runnerCount(), 3u);
  ASSERT_TRUE(waitUntil([&] {
    service.collectFinished();
    return service.runnerCount() == 1;
  }));
  EXPECT_TRUE(first.done.load());
  EXPECT_TRUE(last.done.load());
  EXPECT_FALSE(middle.done.load());
  middle.letFinish();
  ASSERT_TRUE(waitUntil([&] {
    service.collectFinished();
    return service.runnerCount() == 0;
  }));
  EXPECT_TRUE(middle.done.load());
}

TEST_F(ServiceTest, ServiceThreadDisposesOfFinishedRunners) {
  thread::Service service(ref, false);
  Work work;
  ASSERT_TRUE(service.executeAsync(&work, "quick"));
  // Started after the request, its first round finds the runner.
  ASSERT_TRUE(service.start());
  // Nothing here calls collectFinished, so the count can fall only through the service thread.
  ASSERT_TRUE(waitUntil([&] { return service.runnerCount() == 0; }));
  EXPECT_TRUE(work.done.load());
}

// The runner the service thread waits for still counts: a count of 0 promises
// that no runner touches its work any more.
TEST_F(ServiceTest, ARunnerCountsUntilItsWorkHasReturned) {
  Work work(true);
  thread::Service service(ref, false);
  ASSERT_TRUE(service.executeAsync(&work, "held"));
  ASSERT_TRUE(service.start());
  // Long enough for the service thread's first round to be waiting for the runner.
  thread::sleepMs(50);
  EXPECT_EQ(service.runnerCount(), 1u);
  // Collecting from a second thread must not take away the runner that the service thread is
  // waiting for.
  service.collectFinished();
  EXPECT_EQ(service.runnerCount(), 1u);
  work.letFinish();
  ASSERT_TRUE(waitUntil([&] { return service.runnerCount() == 0; }));
  EXPECT_TRUE(work.done.load());
}

TEST_F(ServiceTest, DestructionWaitsForRunnersLeftBehind) {
  Work work(true);
  {
    thread::Service service(ref, true);
    ASSERT_TRUE(service.executeAsync(&work, "left"));
    // The gate has to open before the scope ends, since the destructor waits for the runner and
    // the runner waits at the gate.
    work.letFinish();
  }
  EXPECT_TRUE(work.done.load());
  EXPECT_EQ(pool->live.load(), 0);
}

TEST_F(ServiceTest, NeverStartedServiceDestroysAtOnce) {
  { thread::Service service(ref, false); }
  EXPECT_EQ(pool->live.load(), 0);
}

TEST_F(ServiceTest, TheSingleInstance) {
  ASSERT_TRUE(thread::Service::create(ref, false));
  thread::Service* service = thread::Service::get();
  // A second create reports success but keeps the first instance, as the unchanged pointer shows.
  EXPECT_TRUE(thread::Service::create(ref, true));
  EXPECT_EQ(thread::Service::get(), service);
  EXPECT_EQ(service->getState(), thread::kThreadNotStarted);
  EXPECT_STREQ(service->getName(), "thread.Service");
  Work work;
  ASSERT_TRUE(service->executeAsync(&work, nullptr));
  thread::Service::destroy();
  EXPECT_FALSE(thread::Service::exists());
  // Checked without polling: destroy() returns only after the runner has finished.
  EXPECT_TRUE(work.done.load());
  EXPECT_EQ(pool->live.load(), 0);
}

TEST_F(ServiceTest, NothingStartsWhenMemoryRunsOut) {
  Work work;
  thread::Service service(ref, false);
  // The service may hold blocks of its own, so later counts are compared with this number and not
  // with zero.
  const int stateBlocks = pool->live.load();
  // With 0 granted the first allocation fails. With 1 the first succeeds and a later one fails, so
  // the block already taken has to go back.
  for (int granted : {0, 1}) {
    pool->allowed = granted;
    EXPECT_FALSE(service.executeAsync(&work, "refused")) << granted;
    EXPECT_EQ(service.runnerCount(), 0u);
    EXPECT_EQ(pool->live.load(), stateBlocks);
  }
  EXPECT_FALSE(work.done.load());
}

// A default stack larger than the address space makes every thread creation fail.
class RefusedThreads {
 public:
  RefusedThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // The size_t operand matters, as shifting a plain int by 50 would be undefined.
    pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  // The default attributes belong to the whole process, so without this step later tests could not
  // start threads either.
  ~RefusedThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

TEST_F(ServiceTest, ARunnerThatCannotStartIsRefused) {
  Work work;
  thread::Service service(ref, false);
  const int stateBlocks = pool->live.load();
  {
    // The inner scope limits the refusal to this one request.
    RefusedThreads refused;
    EXPECT_FALSE(service.executeAsync(&work, "no-thread"));
  }
  EXPECT_EQ(service.runnerCount(), 0u);
  // The allocations succeeded this time, so whatever was taken before the thread failed to start
  // must have been given back.
  EXPECT_EQ(pool->live.load(), stateBlocks);
  EXPECT_FALSE(work.done.load());
}

}  // namespace
