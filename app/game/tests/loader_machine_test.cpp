/*
 * Drives the level loader's state machine by hand, one OnTimer call at a time, and checks which
 * step, state and hook follows. A request or UnloadLevel first puts the machine into unloading,
 * which counts the step down to 0; then it loads the requested level by counting up from 0 to 56,
 * or goes idle if no level is requested. RecordingLoader writes its hook calls to a log that the
 * tests compare as a whole, so a hook that should stay silent is checked too. MachineTest builds
 * the loader over a small scene on disk and offers request() and loadCalls(), which are to be
 * called in that order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game/gprj/loader.h"
#include "scene/sbf_loader_fast.h"
#include "loader_fixture.h"

namespace {

using loadertest::Log;
using loadertest::LoaderTest;
using loadertest::MapInitRecorder;

// Logs its hooks; the answers of BeforeLoadStep and step 14 are set by the test.
class RecordingLoader : public gprj::LOADER {
 public:
  bool RequestMap(const char* map, const char*) override {
    // The loader may ask with a null map, and appending a null char pointer to a string is
    // undefined, so null is logged as "(none)".
    log.push_back(std::string("request ") + (map ? map : "(none)"));
    return false;
  }
  bool LoadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t, std::int32_t) override { return false; }
  bool UnloadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t) override { return false; }
  std::int32_t BeforeLoadStep(float, std::int32_t) override {
    // Uses up one wait and, through the comma operator, returns kStepWait: the call counts as a
    // tick but the step does not move.
    if (waits > 0) return --waits, gprj::kStepWait;
    return gprj::kStepDone;
  }
  bool OnLoadStep14() override {
    // Logged before the answer, so a step 14 that fails still shows in the log, ahead of its error
    // entry.
    log.push_back("step 14");
    return step14;
  }
  void OnLoadFinished() override { log.push_back("finished"); }
  void OnLoadError(std::int32_t step, const char* text) override {
    // The quotes make an empty text visible: step 14 with no text gives "error 14 ''".
    log.push_back("error " + std::to_string(step) + " '" + text + "'");
  }
  void OnUnloadStart() override { log.push_back("unload start"); }
  void OnUnloadStep14() override { log.push_back("unload 14"); }
  void UnloadStepScripts() override { log.push_back("unload scripts"); }
  void OnUnloadDoneLoadNext() override { log.push_back("load next"); }
  void OnUnloadDoneIdle() override { log.push_back("idle"); }

  // Hook calls in the order they came; tests clear it between phases to compare one phase alone.
  Log log;
  // How many more BeforeLoadStep calls answer kStepWait.
  int waits = 0;
  // Set to false before the load reaches step 14 to send it down the error path.
  bool step14 = true;
};

// Holds one loader per test. Its lifetime sits inside that of the base fixture: made after
// LoaderTest::SetUp, destroyed before LoaderTest::TearDown.
class MachineTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    writeScene("scenes/a/a.sbf");
    owned = std::make_unique<RecordingLoader>();  // after the timer collection
  }
  void TearDown() override {
    // Must come before the base teardown, mirroring SetUp, because the loader is registered as a
    // timer handler.
    owned.reset();
    LoaderTest::TearDown();
  }
  // Runs the unload that a request on a fresh loader starts: unload step 0 only.
  void request(const char* path = "scenes/a/a.sbf") {
    // A failed ASSERT here leaves only this function; the calling test carries on.
    ASSERT_TRUE(loader().StartLevelLoad(false, path, nullptr));
    loader().OnTimer(0.01f);
    ASSERT_EQ(loader().State(), gprj::LOADER::kLoading);
  }
  // Load-machine calls until the load ends, at most 500. Steps 28 and 31 wait
  // for the scene file's reads, which the reader thread does meanwhile: those
  // calls are counted apart.
  int loadCalls(int* readWaits = nullptr) {
    int calls = 0, waits = 0;
    while (loader().State() == gprj::LOADER::kLoading && calls < 500) {
      // Read before the tick, since OnTimer may move the step on.
      std::int32_t step = loader().Step();
      loader().OnTimer(0.01f);
      ++calls;
      // A call is a read wait only if the machine is still loading and stood still at 28 or 31; a
      // failure there changes the state and is counted as a normal call. With 3 such waits in a
      // full load, calls is 60 and the result 57. Waits asked for by BeforeLoadStep at other steps
      // are not taken off.
      if (loader().State() == gprj::LOADER::kLoading && loader().Step() == step && (step == 28 || step == 31)) ++waits;
    }
    if (readWaits) *readWaits = waits;
    return calls - waits;
  }
  std::unique_ptr<RecordingLoader> owned;
  RecordingLoader& loader() { return *owned; }
};

TEST_F(MachineTest, ARequestRightAfterConstructionUnloadsStepZeroThenLoadsFiftySevenSteps) {
  ASSERT_TRUE(loader().StartLevelLoad(false, "scenes/a/a.sbf", nullptr));
  EXPECT_EQ(loader().State(), gprj::LOADER::kUnloading);
  EXPECT_FALSE(loader().StartLevelLoad(false, "scenes/b/b.sbf", nullptr));  // not idle
  loader().OnTimer(0.01f);
  EXPECT_EQ(loader().State(), gprj::LOADER::kLoading);
  EXPECT_EQ(loader().Step(), 0);
  EXPECT_EQ(loader().UnloadTicks(), 1);
  int readWaits = 0;
  EXPECT_EQ(loadCalls(&readWaits), 57);
  EXPECT_EQ(loader().State(), gprj::LOADER::kIdle);
  // The step stays at the last one run, and the next unload counts down from there.
  EXPECT_EQ(loader().Step(), 56);
  // LoadTicks counts calls, not steps, so the read waits have to be added back.
  EXPECT_EQ(loader().LoadTicks(), 57 + readWaits);
  // An unload of step 0 alone reaches neither the "unload start" nor the step 14 hook; it only
  // reports that the load comes next.
  EXPECT_EQ(loader().log, (Log{"load next", "step 14", "finished"}));
  // A null entry name in the request becomes this default.
  EXPECT_STREQ(loader().GetMapRequest().entryName, "LevelEntry");
  EXPECT_STREQ(loader().ScenePath(), "scenes/a/a.sbf");
  ASSERT_NE(gprj::LOADER::GetSBFLoader(), nullptr);
  EXPECT_EQ(gprj::LOADER::GetSBFLoader()->IsPrimarySBFLoad(), sbf2::SBF_RC_SUCCESS);
  EXPECT_EQ(mesh->imports, 1);
}

TEST_F(MachineTest, ARequestAfterAFinishedLoadUnloadsFiftySevenStepsFirst) {
  request();
  loadCalls();
  loader().log.clear();
  // Asks for the scene that is already loaded: it is still unloaded and imported afresh, which is
  // why the import count reaches 2 below.
  ASSERT_TRUE(loader().StartLevelLoad(true, "scenes/a/a.sbf", "Start"));
  int calls = 0;
  while (loader().State() == gprj::LOADER::kUnloading && calls < 500) loader().OnTimer(0.01f), ++calls;
  // Steps 56 down to 0, one per call.
  EXPECT_EQ(calls, 57);
  EXPECT_EQ(loader().log, (Log{"unload start", "unload 14", "unload scripts", "load next"}));
  EXPECT_EQ(gprj::LOADER::GetSBFLoader(), nullptr);
  EXPECT_EQ(loader().GetMapRequest().menuFlag, 1);
  EXPECT_STREQ(loader().GetMapRequest().entryName, "Start");
  EXPECT_EQ(loadCalls(), 57);
  EXPECT_EQ(mesh->imports, 2);
}

TEST_F(MachineTest, AFailedStepFourteenUnloadsFromFourteenAndEndsIdle) {
  loader().step14 = false;
  request();
  int calls = 0;
  while (loader().State() == gprj::LOADER::kLoading && calls < 500) loader().OnTimer(0.01f), ++calls;
  // Steps 0 to 14, the failing one included.
  EXPECT_EQ(calls, 15);
  EXPECT_EQ(loader().Step(), 14);
  EXPECT_EQ(loader().State(), gprj::LOADER::kUnloading);
  // The failure clears the requested path, so the unload that follows ends with "idle" and not
  // with "load next".
  EXPECT_STREQ(loader().GetMapRequest().levelPath, "");
  loader().log.clear();
  EXPECT_EQ(runUntilIdle(loader()), 15);  // steps 14 down to 0
  EXPECT_EQ(loader().log, (Log{"unload 14", "unload scripts", "idle"}));
  EXPECT_EQ(gprj::LOADER::GetSBFLoader(), nullptr);
  // Step 2 had raised the counter before the failure, and the partial unload has to lower it
  // again.
  EXPECT_EQ(app.IdleCount(), 0);
}

TEST_F(MachineTest, TheFailedStepIsReportedWithAnEmptyText) {
  loader().step14 = false;
  request();
  loadCalls();
  // loadCalls stops as soon as the state leaves loading, so no unload hook is in the log yet.
  EXPECT_EQ(loader().log, (Log{"load next", "step 14", "error 14 ''"}));
}

TEST_F(MachineTest, WaitsBeforeALoadStepDelayTheLoadWithoutMovingTheStep) {
  request();
  loader().waits = 10;
  for (int i = 0; i < 10; ++i) {
    loader().OnTimer(0.01f);
    EXPECT_EQ(loader().Step(), 0);
  }
  EXPECT_EQ(loader().LoadTicks(), 10);
  int readWaits = 0;
  EXPECT_EQ(loadCalls(&readWaits), 57);
  // The 10 waits plus the 57 steps, and whatever the reads added.
  EXPECT_EQ(loader().LoadTicks(), 67 + readWaits);
}

TEST_F(MachineTest, ProgressIsFiftyAtStepTwentyEightAndZeroOutsideALoad) {
  EXPECT_EQ(loader().GetLoadProgress(), 0);
  request();
  while (loader().Step() < 28) loader().OnTimer(0.01f);
  // Step 28 is halfway to the last step, 56.
  EXPECT_EQ(loader().GetLoadProgress(), 50);
  loader().UnloadLevel();
  // Turning to unloading ends the progress at once, before another tick runs.
  EXPECT_EQ(loader().GetLoadProgress(), 0);
  runUntilIdle(loader());
  EXPECT_EQ(loader().GetLoadProgress(), 0);
}

TEST_F(MachineTest, UnloadLevelWhileIdleEndsIdleInOneCall) {
  EXPECT_TRUE(loader().UnloadLevel());
  // A fresh loader stands at step 0, so there is one step to undo.
  EXPECT_EQ(runUntilIdle(loader()), 1);
  EXPECT_EQ(loader().log, (Log{"idle"}));
}

TEST_F(MachineTest, TheIdleCounterStaysRaisedWhileALevelLoadsOrUnloads) {
  request();
  std::map<std::int32_t, int> after;  // the counter after each step ran
  while (loader().State() == gprj::LOADER::kLoading) {
    std::int32_t step = loader().Step();
    loader().OnTimer(0.01f);
    // Keyed by the step that ran. A step that waits is written again at each call, and the last
    // value stands.
    after[step] = app.IdleCount();
  }
  EXPECT_EQ(after[1], 0);
  EXPECT_EQ(after[2], 1);  // raised
  EXPECT_EQ(after[55], 1);
  EXPECT_EQ(after[56], 0);  // lowered
  loader().UnloadLevel();
  // The first unload step undoes the last load step, so the counter rises again for the length of
  // the unload.
  loader().OnTimer(0.01f);  // step 56
  EXPECT_EQ(app.IdleCount(), 1);
  runUntilIdle(loader());
  EXPECT_EQ(app.IdleCount(), 0);
}

TEST_F(MachineTest, MapInitHandlersRunInKeyOrderAndReleaseInReverse) {
  Log stages;
  // Constructed with the larger key first, so the order checked below can only come from the keys.
  // The log is declared before the recorders and so outlives them.
  MapInitRecorder late(700, &stages), early(200, &stages);
  request();
  loadCalls();
  EXPECT_EQ(stages, (Log{"init 200", "init 700", "loaded 200", "loaded 700"}));
  EXPECT_EQ(early.path_, "scenes/a/a.sbf");
  // The path handed over is the start of the loader's request record.
  EXPECT_EQ(static_cast<const void*>(loader().GetMapRequest().levelPath), &loader().GetMapRequest());
  stages.clear();
  loader().UnloadLevel();
  runUntilIdle(loader());
  // Two passes: unload runs in key order like init, and only release runs backwards.
  EXPECT_EQ(stages, (Log{"unload 200", "unload 700", "release 700", "release 200"}));
}

TEST_F(MachineTest, AFileNameAloneIsFoundInTheFolderOfItsName) {
  writeScene("scenes/menu/menu.sbf");
  request("menu.sbf");
  loadCalls();
  EXPECT_EQ(loader().log.back(), "finished");
  // The folder is the file name without its extension, and the path found this way starts with a
  // slash, unlike one that was requested in full.
  EXPECT_STREQ(loader().ScenePath(), "/scenes/menu/menu.sbf");
}

TEST_F(MachineTest, AMissingSceneFailsStepEightWithItsReason) {
  testing_output::LogCapture reports("loader");
  request("scenes/none/none.sbf");
  loadCalls();
  EXPECT_EQ(loader().Step(), 8);
  EXPECT_EQ(loader().log.back(), "error 8 ''");
  // The reason goes to the log only; the error hook gets an empty text.
  EXPECT_NE(reports.text().find("no scene file for \"scenes/none/none.sbf\""), std::string::npos);
  // Steps 8 down to 0.
  EXPECT_EQ(runUntilIdle(loader()), 9);
}

TEST_F(MachineTest, ASceneThatFailsWhileIdleAsksForNothingAndStillUnloads) {
  request();
  loadCalls();
  // Removed after the load has finished, so the failure strikes while the machine is idle and not
  // inside a load step.
  ASSERT_TRUE(std::filesystem::remove(dir / "scenes/a/extra.dat"));
  testing_output::LogCapture reports("sbf");
  ASSERT_EQ(gprj::LOADER::GetSBFLoader()->LoadSBFFile(1), 1);
  // LoadSBFFile itself answered 1; the ticks, at most 20, are there for the failure to reach
  // RequestMap with a null map.
  for (int i = 0; i < 20 && loader().log.back() != "request (none)"; ++i) loader().OnTimer(0.01f);
  EXPECT_EQ(loader().log.back(), "request (none)");
  // A failed scene answers so at every slice; the unload must not wait on it.
  loader().UnloadLevel();
  EXPECT_LT(runUntilIdle(loader()), 500);
  EXPECT_EQ(loader().State(), gprj::LOADER::kIdle);
  EXPECT_EQ(gprj::LOADER::GetSBFLoader(), nullptr);
}

TEST_F(MachineTest, UnloadLevelWhileLoadingTurnsTheLoadAround) {
  request();
  while (loader().Step() < 30) loader().OnTimer(0.01f);
  loader().UnloadLevel();
  // Steps 30 down to 0: the unload starts at the step the load had reached.
  EXPECT_EQ(runUntilIdle(loader()), 31);
  EXPECT_EQ(gprj::LOADER::GetSBFLoader(), nullptr);
  EXPECT_EQ(app.IdleCount(), 0);
}

TEST_F(MachineTest, TooLongPathsAndEntriesAreRefusedWhole) {
  EXPECT_FALSE(loader().StartLevelLoad(false, std::string(256, 'a').c_str(), nullptr));
  EXPECT_FALSE(loader().StartLevelLoad(false, "a.sbf", std::string(64, 'e').c_str()));
  EXPECT_EQ(loader().State(), gprj::LOADER::kIdle);
  // The longest lengths taken, 255 and 63, one below the refused ones. This also shows that the
  // refusals left the machine idle, since a busy loader turns down a new request.
  EXPECT_TRUE(loader().StartLevelLoad(false, std::string(255, 'a').c_str(), std::string(63, 'e').c_str()));
}

TEST_F(MachineTest, TheLoaderIsATimerHandlerAtOneThirty) {
  EXPECT_EQ(gprj::LOADER::Instance(), &loader());
  ASSERT_TRUE(loader().StartLevelLoad(false, "scenes/a/a.sbf", nullptr));
  // Ticks the collection and not the loader: constructing the loader was enough to register it,
  // and one update runs unload step 0.
  ornp::getTimerCollection()->Update(0.01f);
  EXPECT_EQ(loader().State(), gprj::LOADER::kLoading);
}

}  // namespace
