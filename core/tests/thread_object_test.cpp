/*
 * Tests the thread object over its whole life: start, states, join, destruction, and the name,
 * stack and priority it passes to the system. Most tests wrap a lambda in FnThread, whose
 * destructor joins, so the locals a lambda captures must be declared before the thread object in
 * order to outlive it. Results written inside a thread are read after join(), or through atomics
 * when the thread may still be running. The last test checks the priority arithmetic without any
 * thread.
 */
#include "core/thread/thread_object.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/tests/thread_helpers.h"
#include "core/thread/semaphore.h"
#include "core/thread/signal_stack.h"

namespace {

using testing_threads::FnThread;
using testing_threads::waitUntil;

const thread::ThreadSettings kDefault{thread::Priority(0), thread::StackSize::systemDefault()};

// Asks the system for the calling thread's name, so it has to run inside the thread under test.
std::string systemThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(ThreadObjectTest, StartsOnceAndJoinsOnce) {
  std::atomic<int> runs{0};
  FnThread t([&] { ++runs; });
  EXPECT_TRUE(t.start());
  EXPECT_FALSE(t.start());
  t.join();
  t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(t.getState(), thread::kThreadFinished);
  EXPECT_FALSE(t.start());
  EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadObjectTest, StatesFollowTheThreadsLife) {
  thread::Semaphore go(1);
  std::atomic<std::uint32_t> seenInside{99};
  std::atomic<std::uint32_t> idInside{0};
  // The body needs the address of the object it is passed to, so the pointer is filled in after
  // construction and before start().
  FnThread* self = nullptr;
  FnThread t([&] {
    // The order matters: the main thread waits for idInside to become nonzero, and by then
    // seenInside has been stored. Its initial 99 shows up if the body never ran.
    seenInside = self->getState();
    idInside = thread::ThreadObject::getCurrentThreadId();
    // Keeps the thread alive while the main thread checks the started state; without it the state
    // could already be finished.
    go.wait();
  });
  self = &t;
  EXPECT_EQ(t.getState(), thread::kThreadNotStarted);
  EXPECT_EQ(t.getThreadId(), thread::kNoThreadId);
  ASSERT_TRUE(t.start());
  EXPECT_NE(t.getThreadId(), thread::kNoThreadId);
  ASSERT_TRUE(waitUntil([&] { return idInside.load() != 0; }));
  EXPECT_EQ(seenInside.load(), thread::kThreadStarted);
  EXPECT_EQ(t.getState(), thread::kThreadStarted);
  EXPECT_EQ(idInside.load(), t.getThreadId());
  EXPECT_NE(idInside.load(), thread::ThreadObject::getCurrentThreadId());
  go.release();
  t.join();
  EXPECT_EQ(t.getState(), thread::kThreadFinished);
}

TEST(ThreadObjectTest, ThreadThatEndsBeforeItIsWaitedFor) {
  std::atomic<bool> ran{false};
  FnThread t([&] { ran = true; });
  ASSERT_TRUE(t.start());
  // The thread reaches the finished state without a join. The join() that follows must still
  // return and leave the state as it is.
  ASSERT_TRUE(waitUntil([&] { return t.getState() == thread::kThreadFinished; }));
  EXPECT_TRUE(ran.load());
  t.join();
  EXPECT_EQ(t.getState(), thread::kThreadFinished);
}

TEST(ThreadObjectTest, FinishedThreadIsJoinedByItsDestructor) {
  std::atomic<bool> ran{false};
  {
    FnThread t([&] { ran = true; });
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(waitUntil([&] { return t.getState() == thread::kThreadFinished; }));
  }
  EXPECT_TRUE(ran.load());
}

// A fault handler needs room on a thread whose stack has run out.
TEST(ThreadObjectTest, EveryThreadRunsWithItsOwnSignalStack) {
  // With a null first argument sigaltstack changes nothing and only reports the current setting.
  stack_t before{};
  ASSERT_EQ(sigaltstack(nullptr, &before), 0);
  stack_t inside[2]{};
  std::atomic<int> arrived{0};
  // Both stay until both have looked, so neither reuses the other's memory.
  auto look = [&](stack_t* s) {
    sigaltstack(nullptr, s);
    ++arrived;
    EXPECT_TRUE(waitUntil([&] { return arrived.load() == 2; }));
  };
  FnThread a([&] { look(&inside[0]); });
  FnThread b([&] { look(&inside[1]); });
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());
  a.join();
  b.join();
  for (const stack_t& s : inside) {
    EXPECT_FALSE(s.ss_flags & SS_DISABLE);
    EXPECT_EQ(s.ss_size, thread::SignalStack::kSize);
  }
  EXPECT_NE(inside[0].ss_sp, inside[1].ss_sp);
  stack_t after{};
  ASSERT_EQ(sigaltstack(nullptr, &after), 0);
  EXPECT_EQ(after.ss_sp, before.ss_sp);  // the caller's own is left alone
}

TEST(ThreadObjectTest, NeverStartedThreadNeitherWaitsNorRuns) {
  bool ran = false;
  {
    FnThread t([&] { ran = true; });
    // Joining a thread that was never started must return at once, both here and from the
    // destructor at the end of the block.
    t.join();
    EXPECT_EQ(t.getState(), thread::kThreadNotStarted);
  }
  EXPECT_FALSE(ran);
}

TEST(ThreadObjectTest, OfTwoConcurrentStartsExactlyOneWins) {
  for (int i = 0; i < 10; ++i) {
    std::atomic<int> runs{0};
    FnThread target([&] { ++runs; });
    std::atomic<int> wins{0};
    std::atomic<bool> go{false};
    auto starter = [&] {
      // Both starters spin here until go is set, so that their start() calls fall as close
      // together as possible. Ten rounds give the race more chances to show.
      while (!go) {
      }
      if (target.start()) ++wins;
    };
    FnThread a(starter), b(starter);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    go = true;
    a.join();
    b.join();
    // Comes after both starters have ended, so a start has certainly happened and runs is final
    // when it is read.
    target.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(runs.load(), 1);
  }
}

TEST(ThreadObjectTest, NamesAreCutTo31AndTheSystemKeeps15) {
  const char* longName = "a-forty-character-thread-name-0123456789";
  ASSERT_EQ(std::strlen(longName), 40u);
  std::string inside;
  FnThread t([&] { inside = systemThreadName(); }, longName);
  // The object itself keeps 31 characters. Linux allows a thread name 16 bytes with the
  // terminator, hence the 15 seen from inside.
  EXPECT_EQ(std::string(t.getName()), std::string(longName, 31));
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_EQ(inside, std::string(longName, 15));

  FnThread unnamed([] {}, nullptr);
  EXPECT_STREQ(unnamed.getName(), "");
}

TEST(ThreadObjectTest, TinyStackIsRaisedToTheSystemMinimum) {
  std::size_t stack = 0;
  FnThread t(
      [&] {
        // Reads the stack size the running thread really has. getStackSize() keeps returning the
        // 4096 that was asked for, so the raised value is visible only from here.
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
          pthread_attr_getstacksize(&attr, &stack);
          pthread_attr_destroy(&attr);
        }
      },
      "tiny-stack", {thread::Priority(0), thread::StackSize(4096)});
  EXPECT_EQ(t.getStackSize(), 4096u);
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_GE(stack, static_cast<std::size_t>(PTHREAD_STACK_MIN));
}

TEST(ThreadObjectTest, OnlyTheLow32BitsOfTheSettingsReachTheThread) {
  // 0x100000001 loses its upper half and becomes 1; 0x100010000 becomes 0x10000, which is 64 KiB.
  FnThread t([] {}, "wide", {thread::Priority(0x100000001LL), thread::StackSize(0x100010000ULL)});
  EXPECT_EQ(t.getPriority(), 1);
  EXPECT_EQ(t.getStackSize(), 0x10000u);
}

TEST(ThreadObjectTest, LowerPriorityIsApplied) {
  const std::int64_t mine = thread::Priority::current().value();
  // Smaller values mean lower priority, and the test needs one step below its own. A thread may
  // lower its priority without special rights, so the new value must really be in force inside.
  if (mine <= -19) GTEST_SKIP() << "already at the lowest priority";
  // A start value outside the range of priorities, so an unwritten result cannot pass.
  std::atomic<std::int64_t> inside{1000};
  FnThread t([&] { inside = thread::Priority::current().value(); }, "low",
             {thread::Priority(mine - 1), thread::StackSize::systemDefault()});
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_EQ(inside.load(), mine - 1);
}

TEST(ThreadObjectTest, RefusedPriorityStillStarts) {
  std::atomic<bool> ran{false};
  // Raising the priority usually needs rights the test does not have. Whether or not the system
  // grants it, the thread must run.
  FnThread t([&] { ran = true; }, "critical", {thread::Priority(15), thread::StackSize::systemDefault()});
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_TRUE(ran.load());
}

TEST(ThreadObjectTest, JoinFromTheThreadItselfReturns) {
  FnThread* self = nullptr;
  std::atomic<bool> returned{false};
  FnThread t([&] {
    // Waiting for itself would never end, so join() has to notice that the caller is the thread
    // and return.
    self->join();
    returned = true;
  });
  self = &t;
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_TRUE(returned.load());
}

// Deletes itself as the last act of its run, as a driver whose own thread
// lets go of its last reference.
class SelfDeleting : public thread::ThreadObject {
 public:
  explicit SelfDeleting(std::atomic<bool>& gone) : ThreadObject(kDefault, "self-deleting"), gone_(gone) {}
  ~SelfDeleting() override { gone_.store(true); }

 protected:
  // Nothing may touch the object after this line, and that includes the code in the base class
  // that called run().
  void run() override { delete this; }

 private:
  // Refers to a flag in the test, so it can still be read when the object is gone.
  std::atomic<bool>& gone_;
};

TEST(ThreadObjectTest, AnObjectDestroyedByItsOwnRunLetsTheThreadEndUnjoined) {
  std::atomic<bool> gone{false};
  // On the heap because the thread deletes it. After start() the test must not use t again, not
  // even to join, and watches only the flag.
  auto* t = new SelfDeleting(gone);
  ASSERT_TRUE(t->start());
  EXPECT_TRUE(waitUntil([&] { return gone.load(); }));
}

TEST(PriorityTest, MidpointTruncatesTowardsZero) {
  struct Case {
    std::int64_t a, b, mid;
  };
  // The pair -1 and 2 adds up to 1, and half of that is cut to 0; -3 and 0 give -1, not -2. Two
  // INT64_MAX values check that the sum does not overflow.
  const Case cases[] = {
      {0, 2, 1}, {-1, 2, 0}, {-2, 2, 0}, {-3, 0, -1}, {15, 2, 8}, {INT64_MAX, INT64_MAX, INT64_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thread::Priority::midpoint(thread::Priority(c.a), thread::Priority(c.b)).value(), c.mid)
        << c.a << " " << c.b;
  EXPECT_EQ(thread::Priority::highest().value(), 2);
  EXPECT_EQ(thread::StackSize::systemDefault().bytes(), 0u);
}

}  // namespace
