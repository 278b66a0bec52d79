// The common data loader over writer-made scenes in a local folder, with the
// level, the race statistics, a recording handler on the event hub and a
// recording occlusion port.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "app/vels/options.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/load_state.h"
#include "game/ports/occlusion.h"
#include "game/script_api/game_functions.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

namespace ls = game::load_state;

// What the hub passes on, with whether the level already runs and the
// statistics already count when the round is announced.
struct HubRecorder final : orn::GameEventHandler {
  void onCommonDataLoaded(const char* name) override { events.push_back(std::string("loaded ") + name); }
  void onCommonDataUnloaded(const char* name) override { events.push_back(std::string("unloaded ") + name); }
  void onCommonDataProcessingFinished() override {
    events.push_back("finished");
    // Sampled inside the callback, because once the round is over both the level and the
    // statistics are on and their order can no longer be told.
    levelRanFirst = game::Level::get()->isRunning();
    // Negated on purpose: true means the statistics were still off when the event came.
    statisticsAfter = !gs::GameStatImporter::get()->isActive();
  }
  std::vector<std::string> events;
  bool levelRanFirst = false;
  bool statisticsAfter = false;
};

// Logs only the two calls that the loader makes; the drawing methods are empty because these tests
// render nothing.
struct OcclusionRecorder final : game::ports::Occlusion {
  void renderView(const gfx::Camera&) override {}
  void addVisibleMeshItems(const game::EnvironmentBuckets&) override {}
  void destroyAllObjectInstances() override { calls.push_back("release"); }
  void loadingFinished() override { calls.push_back("finished"); }
  std::vector<std::string> calls;
};

class CommonDataLoaderTest : public scenetest::SceneTest {
 protected:
  // The hub with its handler, the occlusion port, the level and the statistics are all in place
  // before the loader, so the first load already finds everyone it reports to.
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&hub));
    game::ports::installOcclusion(&occlusion);
    ASSERT_TRUE(game::Level::create());
    ASSERT_TRUE(gs::GameStatImporter::create());
    ASSERT_TRUE(game::CommonDataLoader::create());
    writeScene("common/car.sbf");
    writeScene("common/track.sbf");
  }
  void TearDown() override {
    // Tests may leave files loaded, so they are unloaded while the hub and the level still exist.
    // The check covers a SetUp that stopped before the loader was created.
    if (game::CommonDataLoader* l = game::CommonDataLoader::get()) {
      l->unloadAll();
      settle();
    }
    game::CommonDataLoader::destroy();
    gs::GameStatImporter::destroy();
    game::Level::destroy();
    game::ports::installOcclusion(nullptr);
    orn::GameEventManager::destroy();
    vels::destroyRegistry();
    SceneTest::TearDown();
  }

  // A primary file and a data file with one "Mesh" section.
  void writeScene(const std::string& name) {
    tools::scene::SceneWriter w;
    // For "common/car.sbf" the last slash is at 6, so the data file becomes "data_car.sbf.dat". A
    // name without a slash is used whole, because npos + 1 wraps to 0.
    std::uint8_t f = w.addFile("data_" + name.substr(name.rfind('/') + 1) + ".dat");
    w.setRootDependencies({w.addSection(scenetest::section("Mesh", f))});
    write(w, name);
  }

  static game::CommonDataLoader& loader() { return *game::CommonDataLoader::get(); }

  // Updates until no slot works, at most 2000 times; the two answers never agree.
  void settle() {
    // The limit turns a load that never settles into a failed assertion after the loop instead of
    // a hang. A fatal assertion in here leaves only settle(), not the test that called it.
    for (int i = 0; i < 2000 && loader().isProcessing(); ++i) {
      loader().update(0.01f);
      ASSERT_NE(loader().isIdle(), loader().isProcessing()) << "after update " << i;
    }
    ASSERT_FALSE(loader().isProcessing());
  }

  HubRecorder hub;
  OcclusionRecorder occlusion;
};

TEST_F(CommonDataLoaderTest, ALoadEndsLoadedThenTheRoundStartsTheLevelAndTheStatistics) {
  ASSERT_FALSE(game::Level::get()->isRunning());
  loader().load("common/car.sbf");
  // load() only starts the work, so the slot is still loading as long as no update has run.
  EXPECT_EQ(loader().slotState(0), ls::kLoading);
  EXPECT_TRUE(loader().isLoadedOrLoading("common/car.sbf"));
  EXPECT_TRUE(game::isSbfAlreadyLoaded("common/car.sbf")) << "still loading: only the loader knows it";
  ASSERT_NE(loader().isIdle(), loader().isProcessing());
  settle();
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
  EXPECT_EQ(hub.events, (std::vector<std::string>{"loaded common/car.sbf", "finished"}));
  EXPECT_TRUE(hub.levelRanFirst) << "the level is told before the scripts";
  EXPECT_TRUE(hub.statisticsAfter) << "the statistics start after the scripts hear";
  EXPECT_TRUE(game::Level::get()->isRunning());
  EXPECT_TRUE(gs::GameStatImporter::get()->isActive());
  // One entry only: loading tells the occlusion port about the end of the round and releases
  // nothing.
  EXPECT_EQ(occlusion.calls, (std::vector<std::string>{"finished"}));
  EXPECT_TRUE(loader().isLoadedOrLoading("common/car.sbf"));
  EXPECT_FALSE(loader().isLoadedOrLoading("common/track.sbf"));
  EXPECT_FALSE(game::isSbfAlreadyLoaded("common/track.sbf"));

  // Cleared so that whatever the extra update raised would stand out.
  hub.events.clear();
  loader().update(0.01f);
  EXPECT_TRUE(hub.events.empty()) << "a settled loader announces nothing";
}

TEST_F(CommonDataLoaderTest, UnloadAllAnnouncesEachFileButNotTheEndOfTheRound) {
  loader().load("common/car.sbf");
  loader().load("common/track.sbf");
  settle();
  ASSERT_TRUE(gs::GameStatImporter::get()->isActive());
  // Drops the events of the two loads, leaving only what the unloading raises to be compared.
  hub.events.clear();
  occlusion.calls.clear();

  loader().unloadAll();
  // Checked before any update: the level and the statistics stop inside unloadAll() itself, while
  // the files are only marked as unloading.
  EXPECT_FALSE(game::Level::get()->isRunning());
  EXPECT_FALSE(gs::GameStatImporter::get()->isActive());
  EXPECT_EQ(occlusion.calls, (std::vector<std::string>{"release"}));
  EXPECT_EQ(loader().slotState(0), ls::kUnloading);
  EXPECT_EQ(loader().slotState(1), ls::kUnloading);
  settle();
  EXPECT_EQ(hub.events, (std::vector<std::string>{"unloaded common/car.sbf", "unloaded common/track.sbf"}));
  // Still off after the round has settled, because the skipped announcement is what would have
  // switched them on again.
  EXPECT_FALSE(gs::GameStatImporter::get()->isActive());
  EXPECT_FALSE(game::Level::get()->isRunning());
  EXPECT_EQ(loader().slotState(0), ls::kIdle);
  EXPECT_FALSE(loader().isLoadedOrLoading("common/car.sbf"));

  // The silent round used up the skip flag, so this load ends with the usual announcement.
  loader().load("common/car.sbf");
  settle();
  EXPECT_EQ(hub.events.back(), "finished") << "the round after an unloadAll is announced again";
}

TEST_F(CommonDataLoaderTest, LoadNowLoadsAtOnceWithoutAnnouncingTheRound) {
  EXPECT_TRUE(loader().loadNow("common/car.sbf"));
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
  EXPECT_EQ(hub.events, (std::vector<std::string>{"loaded common/car.sbf"}));
  // loadNow() has already settled its slot, so this update returns at its first idle check and the
  // number of events stays at one.
  loader().update(0.01f);
  EXPECT_EQ(hub.events.size(), 1u);
  EXPECT_FALSE(gs::GameStatImporter::get()->isActive());
  EXPECT_FALSE(game::Level::get()->isRunning());
}

TEST_F(CommonDataLoaderTest, AFileThatCannotLoadLeavesAnErrorSlotThatTheNextLoadTakes) {
  struct Case {
    const char* what;
    bool primaryWritten;  // and its data file removed
  };
  const Case cases[] = {{"no such file", false}, {"its data file gone", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.primaryWritten) {
      writeScene("common/broken.sbf");
      // The primary file stays in place while the data file it depends on is gone, so this case
      // fails for a different reason than a missing primary.
      ASSERT_EQ(std::remove((dir / "common/data_broken.sbf.dat").c_str()), 0);
    }
    // Occupies slot 0, which puts the broken file in slot 1 in both cases.
    ASSERT_TRUE(loader().loadNow("common/car.sbf"));
    hub.events.clear();
    EXPECT_FALSE(loader().loadNow("common/broken.sbf"));
    EXPECT_EQ(loader().slotState(1), ls::kError);
    EXPECT_TRUE(hub.events.empty()) << "a failed load raises nothing";
    EXPECT_FALSE(loader().isLoadedOrLoading("common/broken.sbf"));

    // load() rather than loadNow(), so that the slot can be seen in its loading state.
    loader().load("common/track.sbf");
    EXPECT_EQ(loader().slotState(1), ls::kLoading) << "the error slot before the idle one after it";
    EXPECT_EQ(loader().slotState(2), ls::kIdle);
    settle();
    // Brings the used slots back to idle, so the second case starts from the same slot numbers as
    // the first.
    loader().unloadAll();
    settle();
  }
}

// A file is resident through one loader at a time: the second slot fails.
TEST_F(CommonDataLoaderTest, OneFileLoadedTwiceTakesTwoSlotsAndUnloadTakesTheFirst) {
  ASSERT_TRUE(loader().loadNow("common/car.sbf"));
  EXPECT_FALSE(loader().loadNow("common/car.sbf"));
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
  EXPECT_EQ(loader().slotState(1), ls::kError);
  hub.events.clear();
  loader().unload("common/car.sbf");
  // No loaded slot has this name, so the call changes nothing, as the two state checks below
  // confirm.
  loader().unload("common/track.sbf");
  EXPECT_EQ(loader().slotState(0), ls::kUnloading);
  EXPECT_EQ(loader().slotState(1), ls::kError);
  settle();
  // The round is announced here because unload(), unlike unloadAll(), does not set the skip flag;
  // the failed slot adds no event.
  EXPECT_EQ(hub.events, (std::vector<std::string>{"unloaded common/car.sbf", "finished"}));
  EXPECT_FALSE(loader().isLoadedOrLoading("common/car.sbf"));
  EXPECT_TRUE(loader().loadNow("common/car.sbf")) << "loadable again once the first let it go";
  // Slot 0 is idle again and comes before the failed slot 1, so the file returns to its old place.
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
}

TEST_F(CommonDataLoaderTest, TheSixtyFifthFileIsDropped) {
  for (int i = 0; i < game::CommonDataLoader::kSlotCount; ++i) {
    std::string name = "common/car" + std::to_string(i) + ".sbf";
    // Each slot needs a file of its own, since loading the same one twice would fail. loadNow()
    // finishes each load before the next begins, filling slots 0 to 63 in order.
    writeScene(name);
    ASSERT_TRUE(loader().loadNow(name.c_str())) << name;
  }
  hub.events.clear();
  loader().load("common/track.sbf");
  // With no free slot load() returns without a word, so the lack of work is the visible sign that
  // the file was dropped.
  EXPECT_FALSE(loader().isProcessing());
  EXPECT_FALSE(loader().loadNow("common/track.sbf"));
  EXPECT_FALSE(loader().isLoadedOrLoading("common/track.sbf"));
  // No loaded file was pushed out to make room for the extra one.
  for (int i = 0; i < game::CommonDataLoader::kSlotCount; ++i) EXPECT_EQ(loader().slotState(i), ls::kLoaded) << i;
  EXPECT_TRUE(hub.events.empty());
}

}  // namespace
