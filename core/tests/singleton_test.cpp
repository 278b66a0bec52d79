/*
 * Checks the life cycle of classes derived from cstl::Singleton: creating, repeated creating, a
 * refused allocation and destroying. Three small classes stand for the ordinary case, an
 * allocation that can be refused by its size, and a class without a virtual destructor. A
 * recording observer and captured profiling records show what an operation reports besides its
 * result. The instances are static state shared by the tests, so each test destroys what it
 * created before the next one begins.
 */
#include "core/cstl/singleton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "core/qo/events.h"
#include "core/sys/image_base.h"
#include "malloc_counter.h"
#include "pool_test_support.h"

namespace {

struct Camera : cstl::Singleton<Camera> {
  // These counters are never reset. The test that expects exactly 1 therefore has to run before
  // the others that make a Camera, which the order of definition gives.
  static int constructed;
  static int destroyed;
  explicit Camera(int v = 0) : value(v) { ++constructed; }
  virtual ~Camera() { ++destroyed; }
  int value;
};
int Camera::constructed = 0;
int Camera::destroyed = 0;

// Its size is its own among the test's allocations, so a refusal hits it alone.
struct Large : cstl::Singleton<Large> {
  unsigned char bytes[4093];
};

// Without a virtual destructor: deleted as itself.
struct Plain : cstl::Singleton<Plain> {
  static int destroyed;
  ~Plain() { ++destroyed; }
};
int Plain::destroyed = 0;

class Recorder : public cstl::SingletonObserver {
 public:
  // Remembers the observer that was set before, so the destructor can put it back and recorders
  // can be nested.
  Recorder() { previous_ = cstl::setSingletonObserver(this); }
  ~Recorder() { cstl::setSingletonObserver(previous_); }
  void created(const std::type_info& type) override { events.push_back({true, &type}); }
  void destroyed(const std::type_info& type) override { events.push_back({false, &type}); }

  struct Event {
    bool created;
    // Keeping the pointer is fine, because type_info objects last until the program ends.
    const std::type_info* type;
  };
  std::vector<Event> events;

 private:
  cstl::SingletonObserver* previous_ = nullptr;
};

TEST(SingletonTest, CreateAndDestroyAreIdempotent) {
  EXPECT_FALSE(Camera::exists());
  EXPECT_TRUE(Camera::create(5));
  // Succeeds because an instance is present; the argument 6 is dropped and the value stays 5.
  EXPECT_TRUE(Camera::create(6));
  EXPECT_EQ(Camera::constructed, 1);
  EXPECT_EQ(Camera::get()->value, 5);
  Camera::destroy();
  Camera::destroy();
  EXPECT_EQ(Camera::destroyed, 1);
  EXPECT_FALSE(Camera::exists());
  EXPECT_FALSE(Camera::check());
}

TEST(SingletonTest, ASecondCreateAllocatesNothing) {
  // The counter only grows, so each step compares it with a value read just before.
  std::uint64_t before = memtest::threadMallocCount();
  ASSERT_TRUE(Camera::create(1));
  EXPECT_EQ(memtest::threadMallocCount() - before, 1u);
  before = memtest::threadMallocCount();
  EXPECT_TRUE(Camera::create(2));
  EXPECT_EQ(memtest::threadMallocCount() - before, 0u);
  Camera::destroy();
}

TEST(SingletonTest, ARefusedAllocationGivesFalseAndNullWhileOthersStillWork) {
  // Refuses one allocation of exactly this size. Camera has another size and is unaffected, and
  // the second Large::create() below succeeds because the refusal has been used up.
  memtest::refuseNextMalloc(sizeof(Large));
  EXPECT_FALSE(Large::create());
  EXPECT_FALSE(Large::exists());
  EXPECT_EQ(Large::get(), nullptr);
  Large::destroy();  // nothing to take down
  EXPECT_TRUE(Camera::create(3));
  EXPECT_TRUE(Large::create());
  Large::destroy();
  Camera::destroy();
}

TEST(SingletonTest, AClassWithoutAVirtualDestructorIsDestroyedOnce) {
  ASSERT_TRUE(Plain::create());
  Plain::destroy();
  Plain::destroy();
  EXPECT_EQ(Plain::destroyed, 1);
  EXPECT_FALSE(Plain::exists());
}

TEST(SingletonTest, TheObserverHearsOnlyWhatIsMadeAndTakenDown) {
  Recorder recorder;
  ASSERT_TRUE(Camera::create());
  ASSERT_TRUE(Camera::create());
  ASSERT_TRUE(Plain::create());
  memtest::refuseNextMalloc(sizeof(Large));
  EXPECT_FALSE(Large::create());
  Camera::destroy();
  Camera::destroy();
  Plain::destroy();
  // Seven calls leave four events: Camera made, Plain made, Camera gone, Plain gone. The repeated
  // create, the refused create and the repeated destroy are not reported.
  ASSERT_EQ(recorder.events.size(), 4u);
  // Compares the type_info objects and not their addresses, since equal types are not promised a
  // single address.
  EXPECT_TRUE(recorder.events[0].created && *recorder.events[0].type == typeid(Camera));
  EXPECT_TRUE(recorder.events[1].created && *recorder.events[1].type == typeid(Plain));
  EXPECT_TRUE(!recorder.events[2].created && *recorder.events[2].type == typeid(Camera));
  EXPECT_TRUE(!recorder.events[3].created && *recorder.events[3].type == typeid(Plain));
}

// Calls from a place of its own, so the outer scope's key can be checked;
// the barrier after each call keeps it from becoming a jump.
[[gnu::noinline]] bool createFromHere() {
  bool made = Camera::create();
  asm volatile("" ::: "memory");
  return made;
}
[[gnu::noinline]] void destroyFromHere() {
  Camera::destroy();
  asm volatile("" ::: "memory");
}

std::uint64_t keyOf(const testsupport::RecordCapture::Record& r) {
  std::uint64_t key = 0;
  // The key is the first eight bytes of the payload, which must be at least that long. Copying
  // avoids a misaligned read.
  std::memcpy(&key, r.payload.data(), sizeof key);
  return key;
}

// True when the record's code address lies in the function that starts at `start`.
bool keyedInside(const testsupport::RecordCapture::Record& r, const void* start) {
  // Records hold offsets into the image and not absolute addresses, so the function's start is
  // converted before comparing.
  std::uint64_t begin = sys::toImageOffset(reinterpret_cast<std::uintptr_t>(start));
  std::uint64_t key = keyOf(r);
  // The lower bound is strict because a return address lies behind a call, never on the function's
  // first byte. 4096 bytes is a generous limit for such short functions: a start of 0x1000 accepts
  // keys from 0x1001 to 0x1FFF.
  return key > begin && key < begin + 4096;
}

TEST(SingletonTest, WithProfilingEachOperationWritesTwoScopesKeyedByCallerAndOperation) {
  struct Case {
    const char* name;
    void (*run)();
    const void* caller;
    const void* operation;
  };
  // The order matters: the first case creates the Camera that the second finds present, and the
  // third destroys it so that the fourth finds none.
  const Case cases[] = {
      {"create", [] { createFromHere(); }, reinterpret_cast<const void*>(&createFromHere),
       reinterpret_cast<const void*>(&Camera::create<>)},
      {"create of a present one", [] { createFromHere(); }, reinterpret_cast<const void*>(&createFromHere),
       reinterpret_cast<const void*>(&Camera::create<>)},
      {"destroy", [] { destroyFromHere(); }, reinterpret_cast<const void*>(&destroyFromHere),
       reinterpret_cast<const void*>(&Camera::destroy)},
      {"destroy of an absent one", [] { destroyFromHere(); }, reinterpret_cast<const void*>(&destroyFromHere),
       reinterpret_cast<const void*>(&Camera::destroy)},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the records of one operation apart from those of the next.
    testsupport::RecordCapture capture;
    c.run();
    std::vector<testsupport::RecordCapture::Record> scopes;
    for (const auto& r : capture.records())
      if (r.type == qo::events::kScopeEntered || r.type == qo::events::kScopeLeft) scopes.push_back(r);
    // Stops here if the number is wrong, since the checks below index four entries. Their order
    // shows nesting: the caller's scope opens first and the operation's scope opens inside it.
    ASSERT_EQ(scopes.size(), 4u) << c.name;
    EXPECT_EQ(scopes[0].type, qo::events::kScopeEntered) << c.name;
    EXPECT_EQ(scopes[1].type, qo::events::kScopeEntered) << c.name;
    EXPECT_EQ(scopes[2].type, qo::events::kScopeLeft) << c.name;
    EXPECT_EQ(scopes[3].type, qo::events::kScopeLeft) << c.name;
    EXPECT_TRUE(keyedInside(scopes[0], c.caller)) << c.name << ": the outer scope is keyed by the caller";
    EXPECT_TRUE(keyedInside(scopes[1], c.operation)) << c.name << ": the inner scope by the operation";
  }
  EXPECT_FALSE(Camera::exists());
}

}  // namespace
