/*
 * Checks the runtime's message functions by capturing standard error: plain text, formatted text,
 * overlong text and the fatal error report.
 */
#include "core/crt/log_message.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/capture_output.h"

namespace {

TEST(LogMessageTest, TextIsWrittenVerbatim) {
  testing_output::StderrCapture capture;
  // The percent signs must come out unchanged, as logText does not treat its text as a format.
  crt::detail::logText("100% of %s and %d\n");
  EXPECT_EQ(capture.finish(), "100% of %s and %d\n");
}

TEST(LogMessageTest, FormatsAndCutsAtTheBuffer) {
  {
    testing_output::StderrCapture capture;
    crt::detail::logMessage("%s=%d\n", "count", 3);
    EXPECT_EQ(capture.finish(), "count=3\n");
  }
  std::string huge(20000, 'x');
  testing_output::StderrCapture capture;
  crt::detail::logText(huge.c_str());
  // Cut, and closed by the line end the sink adds.
  EXPECT_EQ(capture.finish(), std::string(crt::detail::kLogMessageCapacity - 1, 'x') + "\n");
}

TEST(LogMessageTest, FatalErrorReportsAndReturns) {
  testing_output::StderrCapture capture;
  crt::detail::fatalError("something broke", "Widget", 0);
  std::string out = capture.finish();
  // Only the fixed start is compared, spelled exactly as the code prints it, because the address
  // after 0x varies.
  EXPECT_EQ(out.rfind("Fatal error: something broke\n..code localtion: 0x", 0), 0u) << out;
  EXPECT_NE(out.find("\n..component name Widget:\n"), std::string::npos) << out;
}

}  // namespace
