/*
 * Puts one component, Shared, under use by several threads: first the ownership of the holder's
 * lock, then acquire and release racing on the reference count. Shared checks from within
 * initialize and shutdown that its lives never overlap. Its counters are atomic because any of the
 * threads may be the one that starts or stops it.
 */
#include "core/crt/component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/capture_output.h"
#include "core/tests/thread_helpers.h"

namespace {

using testing_threads::FnThread;

class Shared : public crt::Component<Shared> {
 public:
  static constexpr const char* kComponentName = "Shared";
  constexpr Shared() = default;

  static inline std::atomic<int> initializations{0};
  static inline std::atomic<int> shutdowns{0};
  static inline std::atomic<int> live{0};

 private:
  friend class crt::Component<Shared>;
  void initialize(crt::InitializationResult& result) {
    ++initializations;
    // fetch_add returns the value before the addition, so 0 here and 1 in shutdown mean that
    // starts and stops strictly alternate.
    EXPECT_EQ(live.fetch_add(1), 0);
    result.success = true;
  }
  void shutdown() {
    ++shutdowns;
    EXPECT_EQ(live.fetch_sub(1), 1);
  }
};

// The lock belongs to the thread that took it. A foreign unlock is reported and has no effect.
TEST(ComponentThreadTest, UnlockByAnotherThreadIsReportedAndKeepsTheLock) {
  crt::detail::ComponentHolderBase& h = Shared::holder();
  h.lock("Shared", 0);
  std::string out;
  FnThread other([&] {
    testing_output::StderrCapture capture;
    h.unlock("Shared", 0);
    out = capture.finish();
  });
  ASSERT_TRUE(other.start());
  // The join must come before out is read, as the other thread writes it.
  other.join();
  EXPECT_EQ(out.rfind("Fatal error: invalid lock/unlock sequence, that should never happen\n", 0), 0u) << out;
  EXPECT_NE(out.find("..component name Shared:\n"), std::string::npos) << out;
  // Still ours: unlocking it now is no error, and it can be taken again.
  testing_output::StderrCapture capture;
  h.unlock("Shared", 0);
  ASSERT_NE(Shared::acquire(), nullptr);
  Shared::release();
  EXPECT_EQ(capture.finish(), "");
}

TEST(ComponentThreadTest, ConcurrentAcquireAndReleaseKeepOneLife) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  ASSERT_NE(Shared::acquire(), nullptr);  // keeps the component alive for the first half
  std::vector<std::unique_ptr<FnThread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(std::make_unique<FnThread>([] {
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_NE(Shared::acquire(), nullptr);
        Shared::release();
      }
    }));
    ASSERT_TRUE(threads.back()->start());
  }
  // From here on the count can fall to 0 between rounds, so the threads may stop and restart the
  // component any number of times. The final checks therefore compare starts with stops and do not
  // expect a fixed number.
  Shared::release();
  for (auto& t : threads) t->join();
  EXPECT_EQ(Shared::holder().refCount(), 0);
  EXPECT_EQ(Shared::live.load(), 0);
  EXPECT_EQ(Shared::initializations.load(), Shared::shutdowns.load());
  EXPECT_GE(Shared::initializations.load(), 1);
}

}  // namespace
