/*
 * Tests the path from the logging calls to their outlets: a level threshold first filters each
 * message, then registered tracers receive it, or standard error when there are none. LogCapture
 * registers itself as a tracer for its lifetime, so its scope decides which outlet a test sees.
 */
#include "core/log/log_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "core/crt/log_message.h"
#include "core/log/log_tracer.h"
#include "core/tests/capture_output.h"
#include "core/tests/log_capture.h"
#include "core/vel/output.h"
#include "core/vel/trace.h"

namespace {

// Every road ends in the tracers, each under its own channel and level.
TEST(LogSinkTest, EveryRoadReachesTheTracers) {
  testing_output::LogCapture capture;
  crt::detail::logMessage("runtime %d\n", 1);
  vel::kernelLog().Print(vel::MSG_ERROR, "kernel ", "says");
  vel::logSinkf(vel::MSG_WARNING, "chan", "direct %s", "call");
  // text() adds one line feed per line, so the one in "runtime 1\n" must already be gone.
  EXPECT_EQ(capture.text(), "runtime 1\nkernel says\ndirect call\n");
  EXPECT_EQ(capture.levels, (std::vector<std::uint32_t>{vel::MSG_REPORT, vel::MSG_ERROR, vel::MSG_WARNING}));
}

TEST(LogSinkTest, TracesShowOnceTheThresholdAdmitsThem) {
  {
    testing_output::LogCapture hidden("trace");
    vel::tracef("hidden %d", 1);
    vel::tracefLong("hidden too");
    EXPECT_TRUE(hidden.lines.empty());
  }
  testing_output::LogCapture capture("trace", vel::MSG_INFO);
  vel::tracef("shown %d", 2);
  vel::tracefLong("long %s", "shown");
  // A threshold of MSG_INFO still keeps MSG_DEBUG out.
  vel::tracefLong(vel::MSG_DEBUG, "still hidden");
  EXPECT_EQ(capture.text(), "shown 2\nlong shown\n");
}

TEST(LogSinkTest, WithoutTracersStandardErrorGetsTheMessage) {
  testing_output::StderrCapture capture;
  vel::logSink(vel::MSG_ERROR, "chan", "no tracer");
  vel::logSink(vel::MSG_REPORT, nullptr, "plain\n");
  vel::logSink(vel::MSG_DEBUG, "chan", "above the threshold");
  // The channel becomes a prefix, a null channel gives none, and a line feed is added only where
  // it is lacking.
  EXPECT_EQ(capture.finish(), "chan: no tracer\nplain\n");
}

}  // namespace
