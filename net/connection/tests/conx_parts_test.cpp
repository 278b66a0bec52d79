/*
 * Checks the connection's smaller parts on their own: the event queue, the state and event names,
 * the choice of server address, the handshake's arithmetic and the table of process slots. The
 * first four run within one process against values written or worked out here. The slot tests fork
 * children, because a slot belongs to a process, and hold them alive through pipes while the
 * parent looks at a shared memory object they all open by name.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "net/connection/conx.h"
#include "net/connection/conx_event_queue.h"
#include "net/connection/handshake.h"
#include "net/connection/instance_table.h"
#include "net/connection/server_address.h"

namespace net::conx {
namespace {

TEST(ConxEventQueue, TheSixteenthEventQueuesTheSeventeenthIsLostButTheShutdownIsNot) {
  // The event given here is the one the queue must accept even when it is full.
  EventQueue queue(EVENT_SHUTTING_DOWN);
  for (std::uint32_t i = 0; i < EventQueue::kCapacity; ++i) EXPECT_TRUE(queue.post(EVENT_TRY_TCP_TO_VEL)) << i;
  EXPECT_FALSE(queue.post(EVENT_LINK_FAILURE));
  EXPECT_EQ(queue.count(), EventQueue::kCapacity);
  // Accepted where the link failure was refused, yet it does not overtake: the sixteen queued
  // events come out first.
  EXPECT_TRUE(queue.post(EVENT_SHUTTING_DOWN));
  for (std::uint32_t i = 0; i < EventQueue::kCapacity; ++i) EXPECT_EQ(queue.wait(), EVENT_TRY_TCP_TO_VEL);
  EXPECT_EQ(queue.wait(), EVENT_SHUTTING_DOWN);
  EXPECT_EQ(queue.count(), 0u);
}

TEST(ConxEventQueue, APauseLeavesTheEventForTheNextWait) {
  EventQueue queue(EVENT_SHUTTING_DOWN);
  EXPECT_FALSE(queue.pause(1));
  queue.post(EVENT_ONLINE_KEEPALIVE);
  // True means an event is waiting; it is not taken, so the count stays 1 until wait.
  EXPECT_TRUE(queue.pause(1000));
  EXPECT_EQ(queue.count(), 1u);
  EXPECT_EQ(queue.wait(), EVENT_ONLINE_KEEPALIVE);
  EXPECT_FALSE(queue.pause(1));
}

TEST(ConxEventQueue, PostOnceAsksForAQueuedEventOnlyOnce) {
  EventQueue queue(EVENT_SHUTTING_DOWN);
  EXPECT_TRUE(queue.postOnce(EVENT_ENABLE_CONNEXION));
  // True here means that the event is in the queue, not that this call added it.
  EXPECT_TRUE(queue.postOnce(EVENT_ENABLE_CONNEXION));
  EXPECT_EQ(queue.count(), 1u);
  queue.post(EVENT_LINK_FAILURE);
  EXPECT_EQ(queue.wait(), EVENT_ENABLE_CONNEXION);
  // The wait above took the event out, so it may be queued again, behind the link failure.
  EXPECT_TRUE(queue.postOnce(EVENT_ENABLE_CONNEXION));
  EXPECT_EQ(queue.count(), 2u);
}

TEST(ConxNames, StatesAndEventsHaveTheirNamesAndOtherValuesNone) {
  EXPECT_STREQ(stateName(SLEEPING), "SLEEPING");
  EXPECT_STREQ(stateName(VEL_HANDSHAKING), "VEL_HANDSHAKING");
  EXPECT_STREQ(stateName(ONLINE), "ONLINE");
  // An unknown value gives an empty string rather than null, so the result can be printed as it
  // is.
  EXPECT_STREQ(stateName(7), "");
  EXPECT_STREQ(stateName(-2), "");
  EXPECT_STREQ(eventName(EVENT_SHUTTING_DOWN), "EVENT_SHUTTING_DOWN");
  EXPECT_STREQ(eventName(EVENT_ONLINE_KEEPALIVE), "EVENT_ONLINE_KEEPALIVE");
  EXPECT_STREQ(eventName(10), "");
  EXPECT_STREQ(eventName(-1), "");
}

TEST(ConxServerAddress, TheArgumentThenTheOptionThenTheDefault) {
  struct Case {
    std::vector<const char*> args;
    const char* option;
    const char* expected;
  };
  // The first switch that has a value wins, and its spelling is case-sensitive. A switch at the
  // very end has no value and falls through to the option; a null or empty option falls through to
  // the default. The last row has no arguments at all, so nothing may be read from the array.
  const Case cases[] = {
      {{"game", "-velserver", "10.0.0.1:5000"}, "option:1", "10.0.0.1:5000"},
      {{"game", "-velserver", "a", "-velserver", "b"}, "", "a"},
      {{"game", "-velserver"}, "option:1", "option:1"},
      {{"game", "-velserver"}, "", "fallback"},
      {{"game", "-VELSERVER", "x"}, nullptr, "fallback"},
      {{"game"}, "option:1", "option:1"},
      {{}, nullptr, "fallback"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(selectServerAddress(c.args.data(), static_cast<std::uint32_t>(c.args.size()), c.option, "fallback"),
                 c.expected)
        << (c.args.size() > 1 ? c.args[1] : "") << " " << (c.option ? c.option : "(null)");
}

TEST(ConxHandshake, TheProofAndTheKeyBlocksComeFromTheReplyAndTheOriginals) {
  std::uint8_t originals[handshake::kOriginalsSize];
  std::uint8_t reply[handshake::kReplySize];
  for (std::size_t i = 0; i < sizeof originals; ++i) originals[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Fills only the two fields; the third part of the reply is the proof, which makeProof writes.
  for (std::size_t i = 0; i < 2 * handshake::kFieldSize; ++i) reply[i] = static_cast<std::uint8_t>(i * 13);
  handshake::makeProof(reply, reply + handshake::kFieldSize, originals, reply + 2 * handshake::kFieldSize);
  EXPECT_TRUE(handshake::proofMatches(reply, originals));
  // One flipped bit in the originals must spoil the proof. The same flip below restores them, so
  // the key blocks are made from the intact bytes.
  originals[handshake::kProofOffset + 63] ^= 1;
  EXPECT_FALSE(handshake::proofMatches(reply, originals));
  originals[handshake::kProofOffset + 63] ^= 1;
  std::uint32_t receive[handshake::kKeyWords], send[handshake::kKeyWords];
  handshake::makeKeyBlocks(reply, originals, receive, send);
  // Word 0 of each block: the field's first four bytes against slices 0 and 2, or 1 and 3, big-endian.
  auto word = [&](const std::uint8_t* field, std::size_t a, std::size_t b) {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | static_cast<std::uint8_t>(field[i] ^ originals[a + i] ^ originals[b + i]);
    return w;
  };
  // The slices start 68 bytes apart, at 0, 68, 136 and 204. For the top byte of receive[0], the
  // field gives 0, originals[0] is 1 and originals[136] is 953 mod 256 = 185, so the result is
  // 184.
  EXPECT_EQ(receive[0], word(reply, 0, 136));
  EXPECT_EQ(send[0], word(reply + handshake::kFieldSize, 68, 204));
}

// Each child takes its slot and reports it, then waits for the word to end.
class InstanceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs side by side apart, and the unlink clears an object left
    // under the same name by a run that broke off.
    std::snprintf(name, sizeof name, "/velconx-test-%d", static_cast<int>(::getpid()));
    ::shm_unlink(name);
  }
  void TearDown() override { ::shm_unlink(name); }

  struct Child {
    pid_t pid = -1;
    int slot = -1;
    int release = -1;
  };

  // Returns only after the child has reported, so children spawned one after another take their
  // slots in that order.
  Child spawn() {
    int report[2], release[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(release), 0);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
      ::close(report[0]);
      ::close(release[1]);
      std::int32_t slot;
      {
        // The inner scope destroys the table before the final _exit, which runs no destructors.
        // _exit also keeps the child out of the exit handlers it inherited from the test program.
        InstanceTable table(name);
        slot = table.acquire();
        if (::write(report[1], &slot, sizeof slot) != sizeof slot) ::_exit(2);
        char word;
        // Blocks until end writes its byte, which keeps the process alive and its slot taken.
        if (::read(release[0], &word, 1) < 0) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    // Stays -1 if the child ends without reporting, which no slot check accepts.
    std::int32_t slot = -1;
    EXPECT_EQ(::read(report[0], &slot, sizeof slot), static_cast<ssize_t>(sizeof slot));
    ::close(report[0]);
    child.slot = slot;
    child.release = release[1];
    return child;
  }

  // A byte, not the pipe's end: later children hold copies of the write end.
  static void end(Child& child) {
    char word = 0;
    EXPECT_EQ(::write(child.release, &word, 1), 1);
    ::close(child.release);
    // Waiting also reaps the child. Until then its id stays in the process table, and the slot's
    // owner might still look alive.
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  char name[64];
};

TEST_F(InstanceTableTest, TwoProcessesTakeSlotsZeroAndOneAndAnEndedOnesSlotIsTakenAgain) {
  Child first = spawn();
  Child second = spawn();
  EXPECT_EQ(first.slot, 0);
  EXPECT_EQ(second.slot, 1);
  end(first);
  Child third = spawn();
  // Slot 1 is still held, so the new child must get the freed slot 0 and not the next number, 2.
  EXPECT_EQ(third.slot, 0);
  end(second);
  end(third);
}

TEST_F(InstanceTableTest, AProcessKeepsItsSlotAndAFullTableStaysInside) {
  InstanceTable table(name);
  std::int32_t mine = table.acquire();
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(table.acquire(), mine);
  // Every other slot held by a live process (this test's parent stands in).
  int fd = ::shm_open(name, O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  void* view = ::mmap(nullptr, InstanceTable::kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(view, MAP_FAILED);
  auto* slots = static_cast<std::int32_t*>(view);
  // Overwrites this process's own slot too, so a newcomer finds neither a free slot nor one of an
  // ended process.
  for (std::uint32_t i = 0; i < InstanceTable::kSlots; ++i) slots[i] = static_cast<std::int32_t>(::getppid());
  Child outsider = spawn();
  EXPECT_GE(outsider.slot, 0);
  EXPECT_LT(outsider.slot, static_cast<int>(InstanceTable::kSlots));
  end(outsider);
  // Slots of ended processes and zero slots are freed by the next scan.
  for (std::uint32_t i = 0; i < InstanceTable::kSlots; ++i) slots[i] = i == 5 ? 0 : static_cast<std::int32_t>(::getppid());
  Child next = spawn();
  // The loop above leaves slot 5 as the only one without a live owner.
  EXPECT_EQ(next.slot, 5);
  end(next);
  ::munmap(view, InstanceTable::kBytes);
}

TEST(InstanceTableAlive, LiveEndedAndZeroProcesses) {
  EXPECT_TRUE(InstanceTable::isProcessAlive(static_cast<std::int32_t>(::getpid())));
  // Process 1 normally belongs to root; one that this user may not signal still counts as alive.
  EXPECT_TRUE(InstanceTable::isProcessAlive(1));
  // Neither 0 nor -1 names a single process: kill takes them for the caller's group and for all
  // processes.
  EXPECT_FALSE(InstanceTable::isProcessAlive(0));
  EXPECT_FALSE(InstanceTable::isProcessAlive(-1));
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(InstanceTable::isProcessAlive(static_cast<std::int32_t>(child)));
}

}  // namespace
}  // namespace net::conx
