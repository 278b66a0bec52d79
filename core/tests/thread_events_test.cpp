#include <gtest/gtest.h>

#include "core/qo/events.h"
#include "pool_test_support.h"
#include "thread_helpers.h"

namespace {

// A thread announces its name to the profiling stream before its body runs
// and its end after; the main thread writes nothing meanwhile.
TEST(ThreadEventsTest, AThreadNamesItselfAndEndsInTheStream) {
  testsupport::RecordCapture capture;
  std::uint32_t id = 0;
  {
    testing_threads::FnThread t([&] { id = thread::ThreadObject::getCurrentThreadId(); }, "worker-thread");
    ASSERT_TRUE(t.start());
    t.join();
  }
  const auto& records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, qo::events::kThreadNamed);
  EXPECT_EQ(records[0].thread, id);
  EXPECT_EQ(records[0].payload, testsupport::cat({{0, 13}, testsupport::text("worker-thread")}));
  EXPECT_EQ(records[1].type, qo::events::kThreadEnded);
  EXPECT_EQ(records[1].thread, id);
}

}  // namespace
