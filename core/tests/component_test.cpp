/*
 * Follows a crt::Component through its life: acquire starts it on the first reference, release
 * stops it on the last, and misuse is reported on stderr. Counting records the calls it gets, and
 * its holder gives the reference count, the configuration and the lock. Since that state is static
 * and outlives a test, each test that acquires successfully also releases as often. What happens
 * at process exit cannot be seen from inside, so the ComponentExitTest cases run a helper program
 * and read its output.
 */
#include "core/crt/component.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "core/crt/example_components.h"
#include "core/tests/capture_output.h"
#include "core/timer/sentinel.h"

namespace {

using testing_output::StderrCapture;

// Counts its starts and stops, and can be told to fail.
class Counting : public crt::Component<Counting> {
 public:
  // Reports and the listing of live components print this name, and the tests search for it.
  static constexpr const char* kComponentName = "Counting";
  constexpr Counting() = default;

  static inline int initializations = 0;
  static inline int shutdowns = 0;
  static inline bool fail = false;
  static inline std::uint32_t configurationSeen = 0;

 private:
  // The base calls initialize and shutdown, which are private here, so that outside code has to go
  // through acquire and release.
  friend class crt::Component<Counting>;
  void initialize(crt::InitializationResult& result) {
    ++initializations;
    // Read during the start, because the holder's configuration is back at 0 once acquire returns.
    configurationSeen = configuration();
    result.success = !fail;
  }
  void shutdown() { ++shutdowns; }
};

// Resets the static counters and the failure switch, which would otherwise carry over from the
// test before.
class ComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    Counting::initializations = Counting::shutdowns = 0;
    Counting::fail = false;
  }
};

// Two acquisitions share one instance and one initialize call. The count goes 1, 2, 1, 0, and
// shutdown runs at the step to 0, after which instance() is null again although the object's
// address stays the same.
TEST_F(ComponentTest, FirstAcquireStartsAndLastReleaseStops) {
  EXPECT_FALSE(Counting::isRunning());
  EXPECT_EQ(Counting::instance(), nullptr);
  Counting* first = Counting::acquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Counting::acquire(), first);
  EXPECT_EQ(Counting::initializations, 1);
  EXPECT_EQ(Counting::holder().refCount(), 2);
  EXPECT_TRUE(Counting::isRunning());
  EXPECT_EQ(Counting::instance(), first);

  Counting::release();
  EXPECT_EQ(Counting::holder().refCount(), 1);
  EXPECT_EQ(Counting::shutdowns, 0);
  Counting::release();
  EXPECT_EQ(Counting::holder().refCount(), 0);
  EXPECT_EQ(Counting::shutdowns, 1);
  EXPECT_FALSE(Counting::isRunning());
  EXPECT_EQ(Counting::instance(), nullptr);

  // A stopped component starts again on its next acquisition.
  EXPECT_EQ(Counting::acquire(), first);
  EXPECT_EQ(Counting::initializations, 2);
  Counting::release();
}

// A failed start takes back its reference and does not call shutdown, so the caller that got null
// must not release.
TEST_F(ComponentTest, FailedFirstAcquisitionLeavesItStopped) {
  Counting::fail = true;
  StderrCapture capture;
  EXPECT_EQ(Counting::acquire(), nullptr);
  std::string out = capture.finish();
  // rfind with position 0 can match at the very start alone, so this reads as "begins with".
  EXPECT_EQ(out.rfind("Warning: component initialization failed\n..code localtion: 0x", 0), 0u) << out;
  EXPECT_NE(out.find("\n..component name Counting:\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Fatal error"), std::string::npos) << out;
  EXPECT_EQ(Counting::holder().refCount(), 0);
  EXPECT_FALSE(Counting::isRunning());
  EXPECT_EQ(Counting::shutdowns, 0);
}

// Where acquire leaves a failure at a warning, start adds the fatal report after it. Both still
// return null and the process goes on, as the checks that follow show.
TEST_F(ComponentTest, FailedStartIsAlsoAFatalError) {
  StderrCapture capture;
  EXPECT_EQ(crt::detail::Test::start(), nullptr);
  std::string out = capture.finish();
  EXPECT_NE(out.find("Warning: component initialization failed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Fatal error: initialization failed, program aborted\n..code localtion: 0x"), std::string::npos)
      << out;
  EXPECT_NE(out.find("..component name Test:\n"), std::string::npos) << out;
  EXPECT_FALSE(crt::detail::Test::isRunning());
  EXPECT_EQ(crt::detail::Test::instance(), nullptr);
}

// The value 7 is visible inside initialize and is cleared by the time acquire returns. Configuring
// a running component is reported, and the 9 is not stored.
TEST_F(ComponentTest, ConfigurationOnlyBeforeTheStartAndClearedByIt) {
  EXPECT_EQ(crt::detail::Test::holder().configuration(), 10u);
  Counting::configure(7);
  EXPECT_EQ(Counting::holder().configuration(), 7u);
  ASSERT_NE(Counting::acquire(), nullptr);
  EXPECT_EQ(Counting::configurationSeen, 7u);
  EXPECT_EQ(Counting::holder().configuration(), 0u);

  StderrCapture capture;
  Counting::configure(9);
  std::string out = capture.finish();
  EXPECT_EQ(out.rfind("Fatal error: configuration of already inited component\n", 0), 0u) << out;
  EXPECT_EQ(Counting::holder().configuration(), 0u);
  Counting::release();
}

// The count must stay at 0 rather than drop to -1; otherwise the next acquire would not be seen as
// the first and would skip initialize.
TEST_F(ComponentTest, UnbalancedReleaseIsReportedAndIgnored) {
  StderrCapture capture;
  Counting::release();
  std::string out = capture.finish();
  EXPECT_EQ(out.rfind("Fatal error: release of a component that is not running\n", 0), 0u) << out;
  EXPECT_EQ(Counting::holder().refCount(), 0);
  ASSERT_NE(Counting::acquire(), nullptr);
  EXPECT_EQ(Counting::initializations, 1);
  Counting::release();
  EXPECT_EQ(Counting::shutdowns, 1);
}

// The second lock reports instead of waiting for itself, which would hang the thread. It does not
// nest either: one unlock is enough to free the lock for the acquire below.
TEST_F(ComponentTest, LockTakenTwiceOnOneThreadIsReported) {
  crt::detail::ComponentHolderBase& h = Counting::holder();
  h.lock("Counting", 0);
  StderrCapture capture;
  h.lock("Counting", 0);
  std::string out = capture.finish();
  EXPECT_EQ(out.rfind("Fatal error: circular references are disabled and never will be enabled\n", 0), 0u) << out;
  EXPECT_NE(out.find("..component name Counting:\n"), std::string::npos) << out;
  h.unlock("Counting", 0);
  // Free again: the next acquisition takes it without a report.
  StderrCapture quiet;
  ASSERT_NE(Counting::acquire(), nullptr);
  Counting::release();
  EXPECT_EQ(quiet.finish(), "");
}

// The listing can be asked for while the program runs, so it contains whatever is alive then,
// including the clock's Sentinel.
TEST_F(ComponentTest, RunningComponentsAreListed) {
  ASSERT_NE(Counting::acquire(), nullptr);
  StderrCapture capture;
  crt::detail::reportLiveComponents();
  std::string out = capture.finish();
  EXPECT_EQ(out.rfind("Error: not all components are terminated during program run!\n", 0), 0u) << out;
  EXPECT_NE(out.find("Component description\n..name: Counting\n..refCount: 1\n..codePtr: 0x"), std::string::npos)
      << out;
  // The process clock runs for the whole life of every program.
  EXPECT_NE(out.find("..name: Sentinel\n"), std::string::npos) << out;
  Counting::release();

  StderrCapture after;
  crt::detail::reportLiveComponents();
  // The clock is still listed here, so the check looks for the name instead of expecting no
  // output.
  EXPECT_EQ(after.finish().find("Counting"), std::string::npos);
}

// A count of exactly 1 means that nothing in the test program has left a further reference to the
// clock.
TEST_F(ComponentTest, TheClockStartsBeforeMain) {
  EXPECT_TRUE(timer::Sentinel::isRunning());
  EXPECT_EQ(timer::Sentinel::holder().refCount(), 1);
}

// Runs the helper through the shell with stderr merged into stdout, so both arrive in one string.
// The pipe is read to its end before pclose, whose result 0 means a normal exit with status 0. If
// popen fails, the result is empty and the caller's checks fail.
std::string runHelper(const std::string& arguments) {
  std::string out;
  std::string command = std::string(VEL_EXIT_HELPER) + " " + arguments + " 2>&1";
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(f), 0) << command;
  }
  return out;
}

// The helper prints the address of the instance it leaves running, and the listing at exit must
// name the same one.
TEST(ComponentExitTest, LiveComponentIsListedAtExit) {
  std::string out = runHelper("live");
  std::uintptr_t instance = 0;
  std::size_t at = out.find("instance 0x");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "instance 0x%" SCNxPTR, &instance), 1);

  const char kHead[] =
      "Error: not all components are terminated during program run!\n";
  const char kListing[] = "--- listing --- listing --- listing --- listing ---\n";
  std::size_t head = out.find(kHead);
  ASSERT_NE(head, std::string::npos) << out;
  EXPECT_NE(out.find(" (also note, that leaked components are invisible in memory allocations views)\n", head),
            std::string::npos);
  std::size_t list = out.find(kListing, head);
  ASSERT_NE(list, std::string::npos) << out;
  std::uintptr_t codePtr = 0, listedInstance = 0;
  // sizeof counts the terminating null, hence the -1 to land on the first character after the
  // rule.
  const char* entry = out.c_str() + list + sizeof kListing - 1;
  // The result 2 requires both addresses to be parsed, so all literal text up to the second one,
  // name and count included, has matched as well.
  ASSERT_EQ(std::sscanf(entry,
                        "Component description\n..name: NoOperationSentinel\n..refCount: 1\n..codePtr: 0x%" SCNxPTR
                        "\n..object instance: 0x%" SCNxPTR "\n",
                        &codePtr, &listedInstance),
            2)
      << out;
  EXPECT_EQ(listedInstance, instance);
  // The acquiring call, inside the helper's own image.
  struct stat st;
  ASSERT_EQ(stat(VEL_EXIT_HELPER, &st), 0);
  EXPECT_NE(codePtr, 0u);
  // An offset from the image's start is smaller than the file, whereas an absolute address in a
  // relocated executable would normally be far larger.
  EXPECT_LT(codePtr, static_cast<std::uintptr_t>(st.st_size));
  // Only that one: the clock has stopped before the listing.
  EXPECT_EQ(out.find("..name: Sentinel"), std::string::npos) << out;
  // Searching from list + 1 skips the opening rule and finds the closing one.
  EXPECT_NE(out.find(kListing, list + 1), std::string::npos) << out;
}

// Comparing the whole output also proves that nothing was written to stderr.
TEST(ComponentExitTest, NothingIsListedWhenEverythingStopped) {
  std::string out = runHelper("clean");
  EXPECT_EQ(out, "ticksPerSecond 1000\n");
}

// In the second run qpc is accepted before QPC fails, so the frequency stays 1000000000 although
// the clock did not start. Having no reference, it is not listed at exit, and the helper still
// ends with status 0.
TEST(ComponentExitTest, TimerOptionReachesTheStartingClock) {
  EXPECT_EQ(runHelper("clean --timer=qpc"), "ticksPerSecond 1000000000\n");
  std::string out = runHelper("clean --timer=qpc --timer=QPC");
  EXPECT_EQ(out.rfind("\n--timer attribute has invalid value\nSupported values are:\n", 0), 0u) << out;
  EXPECT_NE(out.find("Warning: component initialization failed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Fatal error: initialization failed, program aborted\n"), std::string::npos) << out;
  EXPECT_NE(out.find("..component name Sentinel:\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error: not all components"), std::string::npos) << out;
  EXPECT_NE(out.find("ticksPerSecond 1000000000\n"), std::string::npos) << out;
}

}  // namespace
