/*
 * Exercises a call group that stores calls as records in a byte buffer it is given and runs them
 * later, when a thread calls dispatchPending. A call made through a Sink's method is encoded in a
 * scratch buffer, queued as one record, and shows up in the sink's values only after a drain. The
 * tests pin the order of calls, the record bytes, and what a full buffer does on the draining
 * thread, inside a drain and on another thread. Several tests first drain an empty group, which
 * makes the calling thread the one that drains, so that writers on other threads wait for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"
#include "core/tests/rpc_test_support.h"

namespace {

using namespace net::rpc;
using groups::DeferredDirectCall;
using Values = std::vector<std::uint32_t>;

// One u32 argument: 4 call bytes behind the record header.
constexpr std::uint32_t kRecord = DeferredDirectCall::kRecordHeaderSize + 4;

// Stores each value before it runs the hook, so a hook finds its own value already in the list.
// The hook runs inside the drain, which lets a test call back into the group from a running call.
class Sink : public Addressable<Sink> {
 public:
  void onValue(std::uint32_t v) {
    values.push_back(v);
    if (hook) hook(v);
  }
  Method1<Sink, std::uint32_t> value{"value", &Sink::onValue};
  Values values;
  std::function<void(std::uint32_t)> hook;
};

// Has no time limit, so use it only for a condition that another thread is sure to bring about.
void spinUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

// The order of the fields matters: they are destroyed in reverse, so the sink goes before its
// group, and the group before the bytes it writes to.
class DeferredTest : public ::testing::Test {
 protected:
  // Sizes the store for exactly this number of one-argument records: make(3) gives 60 bytes, and a
  // fourth queued call finds no room. The storage must not be resized afterwards, because the
  // group works on the raw pointer.
  void make(std::uint32_t records) {
    storage.assign(records * kRecord, 0);
    group = std::make_unique<DeferredDirectCall>(4, storage.data(), static_cast<std::uint32_t>(storage.size()));
    ASSERT_TRUE(sink.joinGroup(*group));
  }
  // Encodes through the fixture's buffer, which has no lock, so only the test's main thread may
  // use it. Other threads bring a LocalBuffer of their own.
  bool call(std::uint32_t v) { return sink.value.call(v, buffer); }

  std::vector<std::uint8_t> storage;
  std::unique_ptr<DeferredDirectCall> group;
  Sink sink;
  rpctest::LocalBuffer buffer{64};
};

// A call only adds a record of 20 bytes. The drain runs the records in the order they were queued
// and then sets the fill offset back to 0, so the next call starts at the front again.
TEST_F(DeferredTest, DrainRunsQueuedCallsInOrderAndEmptiesTheBuffer) {
  make(8);
  EXPECT_TRUE(call(1));
  EXPECT_TRUE(call(2));
  EXPECT_TRUE(call(3));
  EXPECT_TRUE(sink.values.empty());
  EXPECT_EQ(group->fillOffset(), 3 * kRecord);
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 3}));
  EXPECT_EQ(group->fillOffset(), 0u);
  group->dispatchPending();  // nothing queued: returns without waiting
  EXPECT_EQ(sink.values.size(), 3u);
}

// The hook for 1 drains again, which must leave 2 in the queue, and then queues 10 behind it. The
// outer drain goes on past the records that were there when it began, so a single drain gives 1,
// 2, 10.
TEST_F(DeferredTest, ReentrantDrainDoesNothingAndOuterDrainRunsNewCalls) {
  make(8);
  sink.hook = [&](std::uint32_t v) {
    if (v != 1) return;
    group->dispatchPending();
    EXPECT_EQ(sink.values, (Values{1}));
    EXPECT_TRUE(call(10));
  };
  call(1);
  call(2);
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 10}));
  EXPECT_EQ(group->fillOffset(), 0u);
}

// The long text encodes to 37 bytes, which fits the 64-byte scratch buffer, so it is the group
// that refuses it: 16 + 37 is more than its 20 bytes. No drain could make enough room, so waiting
// would never end.
TEST_F(DeferredTest, RecordLargerThanTheBufferIsRefusedAtOnce) {
  make(1);
  struct Text : Addressable<Text> {
    void on(const char*) { ++runs; }
    Method1<Text, const char*> m{"text", &Text::on};
    int runs = 0;
  } text;
  ASSERT_TRUE(text.joinGroup(*group));
  EXPECT_FALSE(text.m.call("a text longer than the whole buffer", buffer));
  EXPECT_TRUE(text.m.call("ab", buffer));  // 16 + 4 bytes: fits exactly
  group->dispatchPending();
  EXPECT_EQ(text.runs, 1);
}

// Texts of every length up to past the short copies: each record holds the
// call's bytes exactly, behind its header, and each call gets its own text.
TEST_F(DeferredTest, CallBytesOfEveryLengthAreQueuedExactly) {
  // The 41 texts take 41 * 18 + 820 = 1558 bytes of the 4000 here, so no call meets a full buffer
  // and the offsets only grow.
  make(200);
  struct Text : Addressable<Text> {
    void on(const char* t) { got.emplace_back(t ? t : "<null>"); }
    Method1<Text, const char*> m{"text", &Text::on};
    std::vector<std::string> got;
  } text;
  ASSERT_TRUE(text.joinGroup(*group));
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
  std::vector<std::string> sent;
  std::uint32_t offset = 0;
  for (std::size_t length = 0; length <= 40; ++length) {
    sent.push_back(letters.substr(0, length));
    ASSERT_TRUE(text.m.call(sent.back().c_str(), buffer));
    const std::uint8_t* record = storage.data() + offset;
    // Records are packed without padding, the second one starting at offset 18, so the header is
    // copied out and not read in place through a misaligned pointer.
    std::uint32_t header[4];
    std::memcpy(header, record, sizeof header);
    const std::uint32_t n = static_cast<std::uint32_t>(length) + 2;  // presence byte, text, NUL
    EXPECT_EQ(header[1], n) << length;
    EXPECT_EQ(header[2], static_cast<std::uint32_t>(text.id())) << length;
    EXPECT_EQ(header[3], text.m.index()) << length;
    EXPECT_EQ(record[DeferredDirectCall::kRecordHeaderSize], 1) << length;
    EXPECT_EQ(std::memcmp(record + DeferredDirectCall::kRecordHeaderSize + 1, sent.back().c_str(), length + 1), 0)
        << length;
    offset += DeferredDirectCall::kRecordHeaderSize + n;
    EXPECT_EQ(group->fillOffset(), offset) << length;
  }
  // A null text is queued as well and must arrive as null, not as an empty string. The callee
  // turns it into a marker that can be compared.
  ASSERT_TRUE(text.m.call(nullptr, buffer));
  sent.emplace_back("<null>");
  group->dispatchPending();
  EXPECT_EQ(text.got, sent);
}

// The fourth call finds all 60 bytes in use. This thread would be waiting for itself, so the call
// runs 1, 2 and 3 first and then queues 4, which stays there until the next drain.
TEST_F(DeferredTest, FullBufferOnTheDrainingThreadDrainsFirst) {
  make(3);
  group->dispatchPending();  // this thread drains the group
  call(1);
  call(2);
  call(3);
  EXPECT_TRUE(call(4));
  EXPECT_EQ(sink.values, (Values{1, 2, 3}));
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 3, 4}));
}

// While 1 runs, its record and that of 2 still fill the 40 bytes. The new call can neither drain,
// being inside a drain, nor wait, since that would block the thread that has to finish it, so it
// fails at once.
TEST_F(DeferredTest, FullBufferInsideItsOwnDrainRefusesTheCall) {
  make(2);
  bool accepted = true;
  sink.hook = [&](std::uint32_t v) {
    if (v == 1) accepted = call(99);
  };
  call(1);
  call(2);
  group->dispatchPending();
  EXPECT_FALSE(accepted);
  EXPECT_EQ(sink.values, (Values{1, 2}));
}

// A record names its target by id, and the id is looked up when the record is drained. Once the
// sink has left, the id finds no member: the record is used up without running anything.
TEST_F(DeferredTest, CallForAMemberThatLeftIsDropped) {
  make(4);
  call(1);
  sink.leaveGroup();
  group->dispatchPending();
  EXPECT_TRUE(sink.values.empty());
  EXPECT_EQ(group->fillOffset(), 0u);
}

TEST_F(DeferredTest, CallsFromTwoThreadsRunInPushOrder) {
  make(8);
  // Passes the turn between the threads: a queues 1, b queues 2, then a queues 3. The push order
  // is thus known, and with room for 8 records no call has to wait.
  std::atomic<int> step{0};
  std::thread a([&] {
    rpctest::LocalBuffer own(64);
    sink.value.call(1, own);
    step = 1;
    spinUntil([&] { return step.load() == 2; });
    sink.value.call(3, own);
  });
  std::thread b([&] {
    rpctest::LocalBuffer own(64);
    spinUntil([&] { return step.load() == 1; });
    sink.value.call(2, own);
    step = 2;
  });
  a.join();
  b.join();
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 3}));
  EXPECT_EQ(group->fillOffset(), 0u);
}

TEST_F(DeferredTest, BlockedWriterResumesWhenTheOwnerDrains) {
  make(2);
  group->dispatchPending();
  call(1);
  call(2);
  // A plain bool is enough, because it is read only after join, which orders the writer's store
  // before the read.
  bool accepted = false;
  std::thread writer([&] {
    rpctest::LocalBuffer own(64);
    accepted = sink.value.call(3, own);
  });
  // The drain must not start until the writer is really blocked. Otherwise the writer could find
  // an empty buffer and the waiting path would go untested.
  spinUntil([&] { return group->waitingWriters() == 1; });
  group->dispatchPending();
  writer.join();
  EXPECT_TRUE(accepted);
  // The writer's record goes in only once the buffer has been emptied, so this drain runs 1 and 2,
  // and 3 is left for the next one.
  EXPECT_EQ(sink.values, (Values{1, 2}));
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 3}));
}

// The reset throws away 1 and 2 without running them and wakes the writer, whose record then
// starts at offset 0. The fill offset is therefore 20, and only 3 ever runs.
TEST_F(DeferredTest, ResetDropsTheQueuedCallsAndLetsAWaitingWriterIn) {
  make(2);
  group->dispatchPending();
  call(1);
  call(2);
  bool accepted = false;
  std::thread writer([&] {
    rpctest::LocalBuffer own(64);
    accepted = sink.value.call(3, own);
  });
  spinUntil([&] { return group->waitingWriters() == 1; });
  EXPECT_TRUE(group->reset());
  writer.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(group->fillOffset(), kRecord) << "the waiting call, from the start of the buffer";
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{3}));
  EXPECT_EQ(group->fillOffset(), 0u);
}

// A drain is still walking the records when the hook for 1 asks for a reset. The reset is refused
// with false, so 2 stays queued and runs.
TEST_F(DeferredTest, ResetInsideADrainKeepsTheCalls) {
  make(4);
  sink.hook = [&](std::uint32_t v) {
    if (v == 1) {
      EXPECT_FALSE(group->reset());
    }
  };
  call(1);
  call(2);
  group->dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2}));
}

// The waiting writer holds the shared buffer's lock when it finds the buffer
// full; the drain's calls need that lock.
TEST_F(DeferredTest, WaitingWriterDoesNotHoldTheLockTheDrainNeeds) {
  // Gives the shared ManagerBuffer its 256 bytes. Without a manager that buffer has size 0 and
  // get() returns null, so the calls below could not be encoded.
  Manager manager(4, 256);
  make(2);
  std::vector<std::uint8_t> otherStorage(8 * kRecord);
  DeferredDirectCall other(1, otherStorage.data(), static_cast<std::uint32_t>(otherStorage.size()));
  Sink forwarded;
  ASSERT_TRUE(forwarded.joinGroup(other));
  // Forwarding needs the shared buffer's lock while the drain is running. If the blocked writer
  // kept that lock, the drain would wait for the writer and the writer for the drain.
  sink.hook = [&](std::uint32_t v) { EXPECT_TRUE(forwarded.value.call(v * 10, ManagerBuffer::instance())); };

  group->dispatchPending();
  ASSERT_TRUE(sink.value.call(1, ManagerBuffer::instance()));
  ASSERT_TRUE(sink.value.call(2, ManagerBuffer::instance()));
  std::thread writer([&] { EXPECT_TRUE(sink.value.call(3, ManagerBuffer::instance())); });
  spinUntil([&] { return group->waitingWriters() == 1; });
  group->dispatchPending();
  writer.join();
  group->dispatchPending();
  other.dispatchPending();
  EXPECT_EQ(sink.values, (Values{1, 2, 3}));
  EXPECT_EQ(forwarded.values, (Values{10, 20, 30}));
  sink.leaveGroup();
}

// A draining thread of its own sleeps until a call is queued, or the time runs out.
TEST_F(DeferredTest, WaitForCallsWakesOnAPushAndTimesOutWithoutOne) {
  make(8);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(group->waitForCalls(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  std::atomic<bool> woken{false};
  std::thread drainer([&] {
    // Bounded: a lost wake-up shows as a timeout, not a hang.
    woken = group->waitForCalls(10000);
    group->dispatchPending();
  });
  // Makes it likely that the drainer is already asleep when the call is pushed. The test holds
  // either way, since waitForCalls returns true at once when a call is already queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  rpctest::LocalBuffer own(64);
  EXPECT_TRUE(sink.value.call(7, own));
  drainer.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(sink.values, (Values{7}));

  EXPECT_TRUE(call(8));  // already queued: no wait at all
  EXPECT_TRUE(group->waitForCalls(0));
}

// Four writers push 1200 calls through room for 5, so they keep running into a full buffer. The
// writer's number sits in the high 16 bits and its call number in the low ones: call 5 of writer 2
// is 0x20005.
TEST_F(DeferredTest, ManyWritersThroughASmallBufferKeepTheirOrder) {
  make(5);
  constexpr std::uint32_t kWriters = 4, kCalls = 300;
  group->dispatchPending();
  std::vector<std::thread> writers;
  std::atomic<std::uint32_t> refused{0};
  for (std::uint32_t w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      rpctest::LocalBuffer own(64);
      for (std::uint32_t i = 0; i < kCalls; ++i)
        if (!sink.value.call(w << 16 | i, own)) ++refused;
    });
  // Reading the values needs no lock, because only this thread drains and so only it appends. A
  // refused call would never arrive, so a refusal also ends the loop.
  while (sink.values.size() < kWriters * kCalls && refused.load() == 0) {
    group->dispatchPending();
    std::this_thread::yield();
  }
  for (std::thread& t : writers) t.join();
  group->dispatchPending();

  EXPECT_EQ(refused.load(), 0u);
  ASSERT_EQ(sink.values.size(), kWriters * kCalls);
  // Writers may interleave freely, but the calls of each must come as 0, 1, 2 and so on, without a
  // gap or a repeat. Setting next from the value just seen keeps one gap from failing all the
  // later checks.
  std::vector<std::uint32_t> next(kWriters, 0);
  for (std::uint32_t v : sink.values) {
    std::uint32_t w = v >> 16;
    ASSERT_LT(w, kWriters);
    EXPECT_EQ(v & 0xFFFF, next[w]) << "writer " << w;
    next[w] = (v & 0xFFFF) + 1;
  }
}

class Member : public Addressable<Member> {};

// Four threads compete for three slots, so a join may fail and that round is skipped. After
// joining, a thread puts itself in holder[id]; finding another member there means that two held
// one id at the same time.
TEST(RpcGroupThreadsTest, ConcurrentJoinAndLeaveNeverShareASlot) {
  constexpr std::uint32_t kSlots = 3, kThreads = 4, kRounds = 2000;
  DeferredDirectCall group(kSlots, nullptr, 0);
  // Ids start at 1, so index 0 stays unused.
  std::atomic<Member*> holder[kSlots + 1] = {};
  std::atomic<std::uint32_t> clashes{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      Member m[2];
      for (std::uint32_t r = 0; r < kRounds; ++r) {
        // Consecutive rounds use different objects, so a slot that still pointed at the last
        // round's member would not match self.
        Member& self = m[r & 1];
        if (!self.joinGroup(group)) continue;
        std::int32_t id = self.id();
        if (holder[id].exchange(&self) != nullptr || group.getMember(static_cast<std::uint64_t>(id)) != &self)
          ++clashes;
        // Must come before leaveGroup. Once the id is free, another thread may take it, and
        // finding this pointer still in place would count as a false clash.
        holder[id].store(nullptr);
        self.leaveGroup();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clashes.load(), 0u);
  for (std::uint32_t id = 1; id <= kSlots; ++id) EXPECT_EQ(group.getMember(id), nullptr);
  // Three fresh members must fit, which shows that no slot was lost in the rounds above.
  Member all[kSlots];
  for (Member& m : all) EXPECT_TRUE(m.joinGroup(group));
}

}  // namespace
