/*
 * Checks that a collection starts its handlers in registration order, stops the started ones
 * newest first, and copes with handlers that fail, join late or are destroyed. A probe registers
 * in its constructor, so the order of declaration is the order under test. Each one adds its
 * capital letter to a shared string when started and the small one when stopped, so one string
 * comparison shows both order and count.
 */
#include "app/ornp/hdl_app_init.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ornp::HDL_APP_INIT;
using ornp::HDL_APP_INIT_COLLECTION;

struct Probe : HDL_APP_INIT {
  Probe(std::string& l, char i, HDL_APP_INIT_COLLECTION* c, bool succeeds = true)
      : HDL_APP_INIT(c), log(l), id(i), ok(succeeds) {}
  bool OnAppInit() override {
    log += id;
    // Read before the action runs, because the action may delete this probe and `ok` with it.
    bool answer = ok;
    if (then) {
      auto act = std::move(then);
      then = nullptr;
      act();  // may destroy this probe
    }
    return answer;
  }
  // Turns the id into its small letter: 'B' - 'A' + 'a' is 'b'.
  void OnAppShutdown() override { log += static_cast<char>(id - 'A' + 'a'); }
  std::string& log;
  char id;
  bool ok;
  std::function<void()> then;
};

struct Collection : HDL_APP_INIT_COLLECTION {
  void OnHandlerFailed(HDL_APP_INIT* handler) override {
    failed = handler;
    ++failures;
  }
  HDL_APP_INIT* failed = nullptr;
  int failures = 0;
};

TEST(AppInitTest, FailedStartStopsWhatHadStarted) {
  Collection apps;
  std::string log;
  Probe a(log, 'A', &apps);
  Probe b(log, 'B', &apps, false);
  Probe c(log, 'C', &apps);
  EXPECT_FALSE(apps.InitApp());
  EXPECT_EQ(log, "ABa") << "C is never started; B, which failed, is never stopped";
  EXPECT_EQ(apps.failed, &b);
  EXPECT_FALSE(a.IsStarted());
  EXPECT_FALSE(apps.IsStarted());
}

TEST(AppInitTest, StopsNewestFirstAndOnlyOnce) {
  Collection apps;
  std::string log;
  Probe a(log, 'A', &apps);
  Probe b(log, 'B', &apps);
  Probe c(log, 'C', &apps);
  EXPECT_TRUE(apps.InitApp());
  EXPECT_TRUE(apps.InitApp()) << "a second start calls nothing";
  apps.ShutdownApp();
  apps.ShutdownApp();
  EXPECT_EQ(log, "ABCcba");
}

TEST(AppInitTest, LateHandlerStartsWithTheNextStart) {
  Collection apps;
  std::string log;
  Probe a(log, 'A', &apps);
  apps.InitApp();
  Probe b(log, 'B', &apps);
  apps.InitApp();
  EXPECT_EQ(log, "AB");
  apps.ShutdownApp();
  EXPECT_EQ(log, "ABba");
}

TEST(AppInitTest, DestroyingAStartedHandlerDoesNotStopIt) {
  Collection apps;
  std::string log;
  auto* a = new Probe(log, 'A', &apps);
  Probe b(log, 'B', &apps);
  apps.InitApp();
  // Leaves the collection without a stop call, so the shutdown adds only "b" to "AB".
  delete a;
  apps.ShutdownApp();
  EXPECT_EQ(log, "ABb");
}

TEST(AppInitTest, HandlerLeavingDuringItsOwnStart) {
  Collection apps;
  std::string log;
  auto* a = new Probe(log, 'A', &apps, false);
  Probe b(log, 'B', &apps);
  a->then = [a] { delete a; };
  EXPECT_FALSE(apps.InitApp());
  // The collection still counts the failure but has no live handler to pass on.
  EXPECT_EQ(apps.failed, nullptr) << "the failing handler is gone";
  EXPECT_EQ(apps.failures, 1);

  auto* c = new Probe(log, 'C', &apps);
  c->then = [c] { delete c; };
  log.clear();
  EXPECT_TRUE(apps.InitApp());
  // B was never reached by the failed start, so this one starts it before C.
  EXPECT_EQ(log, "BC");
  EXPECT_EQ(apps.count(), 1u);
}

}  // namespace
