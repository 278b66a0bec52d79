// A processor removed from a link on one thread while another thread is
// telling that link's processors: once the removal returns, its owner may
// destroy it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"

namespace {

using namespace net::core;
using namespace std::chrono_literals;
using net::core::drivers::Local;

constexpr auto kPatience = 5s;

// A one-shot signal between two threads.
class Gate {
 public:
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitOpen() {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Says when a call reaches it, then holds the calling thread until released
// (or, with no release asked for, for a short while).
class Holder : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void*, unsigned) override { hold(); }
  void onLinkStateChanged(const LinkRef&) override { hold(); }
  void hold() {
    if (entered_.exchange(true)) return;
    reached.open();
    if (waitForRelease)
      released.waitOpen();
    else
      std::this_thread::sleep_for(100ms);
    finished.store(true);
  }
  bool waitForRelease = true;
  Gate reached;
  Gate released;
  std::atomic<bool> finished{false};

 private:
  std::atomic<bool> entered_{false};
};

// Stands for an object its owner destroys right after removing it.
class Mortal : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void*, unsigned) override { touched(); }
  void onLinkStateChanged(const LinkRef&) override { touched(); }
  void touched() {
    if (gone.load()) calledWhenGone.store(true);
  }
  std::atomic<bool> gone{false};
  std::atomic<bool> calledWhenGone{false};
};

// One of the two roads to a link's processors, taken on another thread.
struct Road {
  const char* name;
  void (*take)(const LinkRef& near, const LinkRef& far);
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

const Road kRoads[] = {
    {"StateChange", [](const LinkRef& near, const LinkRef&) { near->close(); }},
    {"Delivery", [](const LinkRef&, const LinkRef& far) { far->send("x", 1); }},
};

class LinkRemovalThreadsTest : public testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    Local::create(local, 1, 64, mem::getSystemDefaultPool());
    ASSERT_TRUE(local);
    local->createPair(far, near);
    ASSERT_TRUE(near);
  }
  std::thread takeRoad() {
    return std::thread([this] { GetParam().take(near, far); });
  }

  cstl::RefPtr<Local> local;
  LinkRef far;
  LinkRef near;
};

TEST_P(LinkRemovalThreadsTest, ARemovalWaitsForTheProcessorsCallUnderWay) {
  Holder holder;
  holder.waitForRelease = false;
  ASSERT_TRUE(near->addPacketsProcessor(&holder));
  std::thread other = takeRoad();
  ASSERT_TRUE(holder.reached.waitOpen());
  near->removePacketsProcessor(&holder);
  EXPECT_TRUE(holder.finished.load());
  other.join();
}

TEST_P(LinkRemovalThreadsTest, AProcessorRemovedWhileTheLinkTellsOthersIsNotCalledAfterwards) {
  Holder first;
  Mortal second;
  ASSERT_TRUE(near->addPacketsProcessor(&first));
  ASSERT_TRUE(near->addPacketsProcessor(&second));
  std::thread other = takeRoad();
  ASSERT_TRUE(first.reached.waitOpen());
  near->removePacketsProcessor(&second);
  second.gone.store(true);
  first.released.open();
  other.join();
  EXPECT_FALSE(second.calledWhenGone.load());
  near->removePacketsProcessor(&first);
}

// A processor that removes itself from inside its own call is not held up by
// that call, on whichever road it came.
TEST_P(LinkRemovalThreadsTest, AProcessorMayRemoveItselfFromInsideItsCall) {
  struct SelfRemover : IncomingPacketsProcessor {
    void onPacket(const LinkRef& link, const void*, unsigned) override { leave(link); }
    void onLinkStateChanged(const LinkRef& link) override { leave(link); }
    void leave(const LinkRef& link) {
      link->removePacketsProcessor(this);
      left.open();
    }
    Gate left;
  } remover;
  ASSERT_TRUE(near->addPacketsProcessor(&remover));
  std::thread other = takeRoad();
  EXPECT_TRUE(remover.left.waitOpen());
  other.join();
}

INSTANTIATE_TEST_SUITE_P(Roads, LinkRemovalThreadsTest, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.name; });

}  // namespace
