// The cars' shared effects over the common data loader and a writer-made
// scene in a local folder, with the level, the race statistics and a
// recording handler on the event hub: what a race map's load and unload ask
// of the loader, and what they must not announce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "app/vels/options.h"
#include "core/tests/log_capture.h"
#include "game/effects/shared_effects.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/load_state.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

namespace ls = game::load_state;
using game::effects::SharedEffects;

struct HubRecorder final : orn::GameEventHandler {
  void onCommonDataLoaded(const char* name) override { events.push_back(std::string("loaded ") + name); }
  void onCommonDataUnloaded(const char* name) override { events.push_back(std::string("unloaded ") + name); }
  void onCommonDataProcessingFinished() override { events.push_back("finished"); }
  std::vector<std::string> events;
};

class SharedEffectsTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&hub));
    ASSERT_TRUE(game::Level::create());
    ASSERT_TRUE(gs::GameStatImporter::create());
    ASSERT_TRUE(game::CommonDataLoader::create());
  }
  void TearDown() override {
    loader().unloadAll();
    settle();
    game::CommonDataLoader::destroy();
    gs::GameStatImporter::destroy();
    game::Level::destroy();
    orn::GameEventManager::destroy();
    vels::destroyRegistry();
    SceneTest::TearDown();
  }

  // The scene under the name the race maps ask for, one "Mesh" section in it.
  void writeEffects() {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("effects.dat");
    w.setRootDependencies({w.addSection(scenetest::section("Mesh", f))});
    write(w, std::string(SharedEffects::kSceneName).substr(1));
  }

  static game::CommonDataLoader& loader() { return *game::CommonDataLoader::get(); }

  void settle() {
    for (int i = 0; i < 2000 && loader().isProcessing(); ++i) loader().update(0.01f);
    ASSERT_FALSE(loader().isProcessing());
  }

  HubRecorder hub;
};

TEST_F(SharedEffectsTest, ARaceMapHasThemAtOnceAndItsUnloadGivesThemBackUnannounced) {
  writeEffects();
  SharedEffects effects;
  game::Level::get()->setRunning(true);
  ASSERT_TRUE(effects.OnMapLoaded("scenes/demo/demo.sbf"));
  EXPECT_TRUE(effects.holds());
  EXPECT_EQ(loader().slotState(0), ls::kLoaded) << "in before the level's first frame";
  EXPECT_EQ(hub.events, (std::vector<std::string>{std::string("loaded ") + SharedEffects::kSceneName}));
  EXPECT_FALSE(gs::GameStatImporter::get()->isActive()) << "an at-once load starts no round";
  hub.events.clear();

  effects.OnUnloadMap();
  EXPECT_FALSE(effects.holds());
  EXPECT_EQ(loader().slotState(0), ls::kUnloading);
  settle();
  EXPECT_EQ(loader().slotState(0), ls::kIdle);
  EXPECT_EQ(hub.events, (std::vector<std::string>{std::string("unloaded ") + SharedEffects::kSceneName}));
  // Announcing the common data ready here would run the level while its map goes.
  EXPECT_FALSE(game::Level::get()->isRunning());
  EXPECT_FALSE(gs::GameStatImporter::get()->isActive());

  // The next race asks again.
  ASSERT_TRUE(effects.OnMapLoaded("scenes/demo/demo.sbf"));
  EXPECT_TRUE(effects.holds());
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
}

TEST_F(SharedEffectsTest, AScriptThatLoadedThemFirstKeepsThem) {
  writeEffects();
  loader().load(SharedEffects::kSceneName);
  settle();
  SharedEffects effects;
  ASSERT_TRUE(effects.OnMapLoaded("scenes/demo/demo.sbf"));
  EXPECT_FALSE(effects.holds());
  EXPECT_EQ(loader().slotState(1), ls::kIdle) << "not loaded twice";
  effects.OnUnloadMap();
  EXPECT_FALSE(loader().isProcessing());
  EXPECT_EQ(loader().slotState(0), ls::kLoaded);
}

TEST_F(SharedEffectsTest, AMissingSceneIsReportedAndTheRaceGoesOn) {
  SharedEffects effects;
  {
    testing_output::LogCapture log(nullptr, vel::MSG_ERROR);
    EXPECT_TRUE(effects.OnMapLoaded("scenes/demo/demo.sbf"));
    EXPECT_NE(log.text().find(std::string("The shared effects \"") + SharedEffects::kSceneName + "\" did not load"),
              std::string::npos)
        << log.text();
  }
  EXPECT_FALSE(effects.holds());
  EXPECT_EQ(loader().slotState(0), ls::kError);
  effects.OnUnloadMap();

  // Nothing was given back, so the next round of the scripts is announced.
  writeEffects();
  hub.events.clear();
  loader().load(SharedEffects::kSceneName);
  settle();
  EXPECT_EQ(hub.events, (std::vector<std::string>{std::string("loaded ") + SharedEffects::kSceneName, "finished"}));
}

}  // namespace
