/*
 * Checks that thread-local values stay separate between threads, first through the raw index
 * functions and then through a statically created slot that keeps its index once it has one.
 */
#include <gtest/gtest.h>

#include "core/tests/thread_helpers.h"
#include "core/thread/tls_slot.h"
#include "core/vel/tls.h"

namespace {

using testing_threads::FnThread;

TEST(TlsTest, EachThreadSeesItsOwnValue) {
  std::uint32_t index = vel::tlsAlloc();
  ASSERT_NE(index, vel::kTlsOutOfIndexes);
  int mine = 1, theirs = 2;
  ASSERT_TRUE(vel::tlsSetValue(index, &mine));
  // Starts out non-null, so the null expected later can only come from the new thread's own
  // lookup.
  void* seenFirst = &mine;
  void* seenAfter = nullptr;
  FnThread t([&] {
    seenFirst = vel::tlsGetValue(index);
    vel::tlsSetValue(index, &theirs);
    seenAfter = vel::tlsGetValue(index);
  });
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_EQ(seenFirst, nullptr);
  EXPECT_EQ(seenAfter, &theirs);
  EXPECT_EQ(vel::tlsGetValue(index), &mine);
  EXPECT_TRUE(vel::tlsFree(index));
}

// constinit makes the compiler reject a slot that would need code to run at start-up.
constinit thread::TlsSlot gSlot;

TEST(TlsTest, StaticSlotKeepsOneIndex) {
  std::uint32_t index = gSlot.index();
  ASSERT_NE(index, vel::kTlsOutOfIndexes);
  EXPECT_EQ(gSlot.index(), index);
  int value = 7;
  EXPECT_EQ(gSlot.get(), nullptr);
  ASSERT_TRUE(gSlot.set(&value));
  void* inside = &value;
  FnThread t([&] { inside = gSlot.get(); });
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_EQ(inside, nullptr);
  EXPECT_EQ(gSlot.get(), &value);
  EXPECT_EQ(vel::tlsGetValue(index), &value);
  // Clears the pointer to a local that is about to vanish, since the slot outlives the test.
  gSlot.set(nullptr);
}

}  // namespace
