/*
 * Checks how a dispatched log record travels to the registered tracers and what each kind of
 * tracer makes of it. The tests register a tracer by address, dispatch brace-built records and
 * unregister it again while it still exists. A collecting tracer shows the fan-out, the splitting
 * into lines and the handling of nested messages; the file, console and debugger tracers are
 * judged by the bytes they put out.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log/tracers.h"

namespace {

// Copies what it is handed into strings, so the tests can compare it after the dispatch has
// returned.
struct Collector : vel::LogTracer {
  std::vector<std::string> lines;
  std::vector<std::uint32_t> sequences;
  int nested = 0;
  bool logInside = false;
  void trace(const vel::LogRecord& r) override {
    lines.push_back(std::string(r.channel) + "|" + r.file + ":" + std::to_string(r.line) + "|" + r.currentLine);
    sequences.push_back(r.sequence);
    // Dispatches from inside trace(), the situation in which a tracer could otherwise call itself
    // without end.
    if (logInside) vel::dispatchLogRecord({3, "inner", nullptr, 0, "again", 0, 0, nullptr});
  }
  void onNestedMessage() override { ++nested; }
};

TEST(LogTracerTest, EachLineReachesEveryTracerWithOneSequenceNumber) {
  Collector a, b;
  vel::registerLogTracer(&a);
  vel::registerLogTracer(&b);
  const char* text = "first\nsecond";  // a literal: the fan-out must not write to it
  // The fourth value, 12, is a line number without a file: the expected text is "None:0", so the
  // number is dropped when the file is null.
  vel::dispatchLogRecord({4, nullptr, nullptr, 12, text, 0, 0, nullptr});
  vel::unregisterLogTracer(&a);
  vel::unregisterLogTracer(&b);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0], "<none>|None:0|first");
  EXPECT_EQ(a.lines[1], "<none>|None:0|second");
  EXPECT_EQ(a.sequences[0], a.sequences[1]);
  EXPECT_EQ(b.lines, a.lines);
  // Unregistering what is not registered only notifies.
  vel::unregisterLogTracer(&a);
}

TEST(LogTracerTest, ATracerThatLogsWhileTracingIsToldNotRecursed) {
  Collector a;
  a.logInside = true;
  vel::registerLogTracer(&a);
  vel::dispatchLogRecord({4, "c", "f.cpp", 3, "x", 0, 0, nullptr});
  vel::unregisterLogTracer(&a);
  EXPECT_EQ(a.lines.size(), 1u);
  // The inner record shows up as one notification and adds nothing to lines, which still holds
  // just the outer one.
  EXPECT_EQ(a.nested, 1);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LogTracerFileTest, BufferingRules) {
  std::string path = ::testing::TempDir() + "log_tracer_" + std::to_string(getpid()) + ".txt";
  {
    vel::LogTracerFile file(path.c_str(), 128);
    ASSERT_TRUE(file.ready());
    vel::registerLogTracer(&file);
    vel::dispatchLogRecord({4, "chan", "a.cpp", 7, "short", 0, 0, nullptr});
    EXPECT_EQ(readFile(path), "");  // buffered
    // A record of level 0 pushes the buffer out, so the earlier "short" appears in the file
    // together with this one.
    vel::dispatchLogRecord({0, "chan", "a.cpp", 8, "fatal", 0, 0, nullptr});
    std::string afterFatal = readFile(path);
    EXPECT_NE(afterFatal.find("\t     Fatal\tchan\ta.cpp:8\tfatal\r\n"), std::string::npos);
    EXPECT_NE(afterFatal.find("short\r\n"), std::string::npos);
    std::string longLine(200, 'x');
    // 200 characters exceed the 128 given to the constructor.
    vel::dispatchLogRecord({4, "chan", "a.cpp", 9, longLine.c_str(), 0, 0, nullptr});
    EXPECT_NE(readFile(path).find(longLine), std::string::npos);  // too long to buffer: written directly
    // The tracer dies at the closing brace, so its registered address has to go first.
    vel::unregisterLogTracer(&file);
  }
  {
    vel::LogTracerFile unbuffered(path.c_str(), 0);
    vel::registerLogTracer(&unbuffered);
    vel::dispatchLogRecord({5, "c", "b.cpp", 1, "now", 0, 0, nullptr});
    EXPECT_NE(readFile(path).find("now\r\n"), std::string::npos);
    vel::unregisterLogTracer(&unbuffered);
  }
  std::remove(path.c_str());
}

TEST(LogTracerFileTest, WriteFailureIsNoticed) {
  // On Linux this device opens normally but fails each write for lack of space, so the failure
  // shows up at the write and not at the opening.
  vel::LogTracerFile full("/dev/full", 0);
  vel::registerLogTracer(&full);
  vel::dispatchLogRecord({4, "c", "f", 1, "lost", 0, 0, nullptr});
  vel::unregisterLogTracer(&full);
  EXPECT_FALSE(full.healthy());
}

TEST(LogTracerTest, SimpleCoutFormat) {
  vel::LogTracerSimpleCout cout(false);
  vel::registerLogTracer(&cout);
  ::testing::internal::CaptureStdout();
  vel::dispatchLogRecord({3, nullptr, nullptr, 0, "hello", 0, 0, nullptr});
  std::string out = ::testing::internal::GetCapturedStdout();
  vel::unregisterLogTracer(&cout);
  EXPECT_NE(out.find(" [<none>]: <Warning>: None(0): hello\n"), std::string::npos) << out;
}

TEST(LogTracerTest, DebuggerLineIsCutWithDots) {
  vel::LogTracerDebugger debugger;
  vel::registerLogTracer(&debugger);
  std::string longText(2000, 'y');
  ::testing::internal::CaptureStderr();
  vel::dispatchLogRecord({2, "c", "f", 1, longText.c_str(), 0, 0, nullptr});
  std::string err = ::testing::internal::GetCapturedStderr();
  vel::unregisterLogTracer(&debugger);
  // The whole output counts: 1020 characters followed by two dots and the newline make 1023.
  EXPECT_EQ(err.size(), 1023u);
  EXPECT_EQ(err.substr(err.size() - 3), "..\n");
}

}  // namespace
