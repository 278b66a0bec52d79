/*
 * Runs the sound manager through the life of a level: setUp creates the device and engine and
 * loads the project and bank, the game's calls queue events and volumes, timer ticks apply them,
 * and tearDown ends it all. Effects are read back from the offsets of resource nodes and the
 * values of game parameters, and the demo's horn is measured in the loopback mix. The manager
 * lives longer than the engine, so the tests also call it before setUp and set it up repeatedly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "core/mem/pools/buffer_pool.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "platform/audio/output.h"
#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/project.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/sound_engine.h"
#include "sound/system.h"
#include "sound/tests/image_files.h"
#include "sound/tests/manager_project.h"
#include "sound/tests/sound_test_support.h"

namespace {

using namespace sound::engine;
using game_sound::SoundManager;

// Reading skips a leading space, takes a sign and stops at the first other character, so "12abc"
// gives 12. Text without digits and null both give 0, and numbers too large for 32 bits stop at
// the nearest limit.
TEST(NoMusicText, ReadsAsACLocaleInteger) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"", 0},          {"0", 0},          {"1", 1},
               {" 7", 7},         {"-1", -1},        {"+2", 2},
               {"abc", 0},        {"12abc", 12},     {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(game_sound::readNoMusic(c.text), c.value) << (c.text ? c.text : "null");
}

// The options, the timer collection and a file tree whose /media takes the
// manager's test project and bank (manager_project.h). The output mixes into
// the loopback.
class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("velsndmgr-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "media");
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(fs::async::MountTable::create());
    auto driver = fs::async::win32::createWin32PathDriver(2, root.c_str(), false);
    ASSERT_TRUE(driver);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
    // Installed before any output exists, because the device is opened later by the manager's
    // setUp. The callback gets n stereo frames, which are 2 * n floats.
    platform::audio::setLoopbackForNextOutput(
        [this](const float* f, std::size_t n) { mix.frames.insert(mix.frames.end(), f, f + 2 * n); });
    ASSERT_TRUE(SoundManager::create());
    manager = SoundManager::get();
  }
  void TearDown() override {
    // Ends a level that the test left running, while the mount table, timers and options it was
    // set up with still exist.
    if (sound::isEngineCreated() || sound::isDeviceCreated()) manager->tearDown();
    SoundManager::destroy();
    fs::async::MountTable::destroy();
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
    // Taking the error code keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    // A failing test's mix goes into the working folder (CTest's is the build folder).
    if (HasFailure())
      mix.save(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
  }

  void writeProject() { soundtest::writeManagerProject(root / "media", kEvents); }
  void writeBank() { soundtest::writeEmptyBank(root / "media"); }
  // Each event that gets through adds 1 to the offset of the node with its number, so the value
  // counts the events handled since the project was loaded.
  float offsetOf(int node) const { return soundtest::nodeOffset(node); }
  // The result of the lookup is used unchecked, so a project with this parameter has to be loaded.
  float parameter(const char* name) const { return sound::findGameParameter(name)->value; }
  // Ticks the timer collection and not the manager, so a test passes only if the manager is
  // registered there. Queued requests take effect in this call.
  void frame() { ornp::getTimerCollection()->Update(0.02f); }

  static constexpr int kEvents = 4;
  std::filesystem::path root;
  soundtest::Mix mix;
  SoundManager* manager = nullptr;
};

TEST_F(SoundManagerTest, StartsWithHalfVolumesAndNoMusicPlayed) {
  EXPECT_FLOAT_EQ(manager->getSfxVolume(), 0.5f);
  EXPECT_FLOAT_EQ(game_sound::getMusicVolume(), 0.5f);
  EXPECT_FLOAT_EQ(game_sound::getEngineVolume(), 0.5f);
  EXPECT_FALSE(game_sound::isBGMusicPlayed());
  EXPECT_FALSE(manager->projectLoaded());
  EXPECT_EQ(manager->bank(), nullptr);
  // Without a level's engine the calls store and queue nothing.
  game_sound::fireEvent("event_0");
  game_sound::setSfxVolume(0.25f);
  // The manager keeps the volume itself, so it can be set and read with no engine to send it to.
  EXPECT_FLOAT_EQ(game_sound::getSfxVolume(), 0.25f);
  EXPECT_FALSE(sound::isEngineCreated());
}

TEST_F(SoundManagerTest, NoMusicOfAnyNumberButZeroLoadsNoFile) {
  writeProject();
  writeBank();
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {{nullptr, true}, {"0", true}, {"", true}, {"no", true}, {"1", false}, {"-3", false}};
  // The null row has to come first: it leaves the option unset, and once a later row writes the
  // option it stays written.
  for (const Case& c : cases) {
    if (c.text) {
      ASSERT_EQ(vels::writeStringOption(nullptr, SoundManager::kNoMusicOption, c.text), 1);
    }
    // The option only decides whether the files are loaded; the engine and the device are created
    // in either case.
    manager->setUp();
    ASSERT_TRUE(sound::isEngineCreated()) << c.text;
    EXPECT_TRUE(sound::isDeviceCreated()) << c.text;
    EXPECT_EQ(manager->projectLoaded(), c.loads) << (c.text ? c.text : "unset");
    EXPECT_EQ(manager->bank() != nullptr, c.loads) << (c.text ? c.text : "unset");
    EXPECT_EQ(sound::getEngine()->project() != nullptr, c.loads);
    if (c.loads) {
      game_sound::fireSFXEvent("event_1");
      frame();
      // The offset is 1 in every loading row and does not add up, because each setUp loads the
      // project afresh.
      EXPECT_FLOAT_EQ(offsetOf(1), 1);
    }
    manager->tearDown();
    EXPECT_FALSE(sound::isEngineCreated());
    EXPECT_FALSE(sound::isDeviceCreated());
  }
}

TEST_F(SoundManagerTest, TheFourFireFunctionsPostOnTheManagersEmitter) {
  writeProject();
  writeBank();
  manager->setUp();
  ASSERT_TRUE(manager->projectLoaded());
  const std::function<void(const char*)> fires[] = {game_sound::fireEvent, game_sound::fireSFXEvent,
                                                    game_sound::fireMusicEvent, game_sound::fireEngineEvent};
  for (int i = 0; i < 4; ++i) {
    fires[i]("event_2");
    fires[i]("no_such_event");
    frame();
    // Each pass adds one event through a different function, so the offset runs 1, 2, 3, 4. The
    // unknown name adds nothing.
    EXPECT_FLOAT_EQ(offsetOf(2), static_cast<float>(i + 1)) << i;
  }
  EXPECT_EQ(sound::countFreeEmitters(), 599u);  // one emitter for all
  // Unloading the map gives up the shared emitter, but its slot becomes free only with the update
  // in the next frame.
  manager->OnUnloadMap();
  frame();
  EXPECT_EQ(sound::countFreeEmitters(), 600u);
  game_sound::fireEvent("event_2");
  frame();
  // The project stayed loaded, so the fifth event, on a newly made emitter, counts on from 4.
  EXPECT_FLOAT_EQ(offsetOf(2), 5);
}

TEST_F(SoundManagerTest, VolumesAndBulletTimeSetTheirGameParameters) {
  writeProject();
  writeBank();
  manager->setUp();
  game_sound::setSfxVolume(0.25f);
  game_sound::setMusicVolume(0.75f);
  game_sound::setEngineVolume(1.5f);  // the parameter holds its range
  manager->setBulletTime(0.5f);
  frame();
  EXPECT_FLOAT_EQ(parameter("SFXVolume"), 0.25f);
  EXPECT_FLOAT_EQ(parameter("MusicVolume"), 0.75f);
  EXPECT_FLOAT_EQ(parameter("EngineVolume"), 1);
  EXPECT_FLOAT_EQ(game_sound::getEngineVolume(), 1.5f);
  EXPECT_FLOAT_EQ(parameter("bullet_time"), 0.5f);
  // The same level again sends nothing: a value set meanwhile stays.
  sound::findGameParameter("bullet_time")->value = 0.125f;
  manager->setBulletTime(0.5f);
  frame();
  EXPECT_FLOAT_EQ(parameter("bullet_time"), 0.125f);
  // A different level is sent again, which shows that the comparison is with the last level given
  // and not a one-time switch.
  manager->setBulletTime(0);
  frame();
  EXPECT_FLOAT_EQ(parameter("bullet_time"), 0);
}

TEST_F(SoundManagerTest, WithoutTheBankTheUpdateWaitsAndTearDownDropsTheRequests) {
  writeProject();
  manager->setUp();
  EXPECT_TRUE(manager->projectLoaded());
  EXPECT_EQ(manager->bank(), nullptr);
  game_sound::fireEvent("event_3");
  frame();
  frame();
  // Two frames have passed and the event is still waiting, so the teardown below meets a queue
  // that is not empty.
  EXPECT_FLOAT_EQ(offsetOf(3), 0);
  manager->tearDown();
  EXPECT_FALSE(manager->projectLoaded());
}

TEST_F(SoundManagerTest, AMissingProjectLeavesTheLevelSilentButRunning) {
  // Neither file was written, so loading fails, but the later calls must still find a working
  // engine.
  manager->setUp();
  EXPECT_TRUE(sound::isEngineCreated());
  EXPECT_FALSE(manager->projectLoaded());
  EXPECT_EQ(manager->bank(), nullptr);
  game_sound::fireEvent("event_0");
  frame();
  manager->tearDown();
  EXPECT_FALSE(sound::isEngineCreated());
}

TEST_F(SoundManagerTest, TheLevelSetUpLoadsTheProjectAndTheTearDownEndsTheEngine) {
  ASSERT_TRUE(SoundManager::exists());
  manager = SoundManager::get();
  writeProject();
  writeBank();
  manager->setUp();
  EXPECT_TRUE(manager->projectLoaded());
  manager->tearDown();
  EXPECT_FALSE(sound::isEngineCreated());
  SoundManager::destroy();
  ASSERT_TRUE(SoundManager::create());
  // The old pointer died with the destroyed manager, so the member is fetched again for the
  // fixture's TearDown.
  manager = SoundManager::get();
}

// The demo's own project and bank, as the game finds them.
TEST_F(SoundManagerTest, TheDemosHornIsHeardAtItsTonesPitchAndTearDownEmptiesThePools) {
  const char* media = std::getenv("VEL_DEMO_MEDIA");
  ASSERT_NE(media, nullptr) << "VEL_DEMO_MEDIA names the built demo's media folder (CTest sets it)";
  std::filesystem::copy(media, root / "media", std::filesystem::copy_options::recursive);
  manager->setUp();
  ASSERT_TRUE(manager->projectLoaded());
  ASSERT_NE(manager->bank(), nullptr);
  // This reference is taken while the engine exists and keeps the pool alive past the teardown, so
  // its use can still be read.
  mem::PoolRef bankPool = sound::getEnginePool();
  std::size_t before = mix.count();
  game_sound::fireSFXEvent("horn");
  // Twenty steps of 0.05 s make one second of output, enough to hold the whole tone and the
  // silence after it.
  for (int i = 0; i < 20; ++i) manager->OnTimer(0.05f);
  // Times count from the frames already mixed before the horn was fired: at(0.1) is before + 4800
  // at 48000 frames a second.
  auto at = [before](double seconds) { return before + static_cast<std::size_t>(seconds * soundtest::kRate); };
  // A square wave of 440 Hz: two crossings a period.
  double hz = static_cast<double>(mix.zeroCrossings(0, at(0.1), at(0.5))) / 0.4 / 2;
  // At 440 Hz the 0.4 s window holds about 352 crossings, and 352 / 0.4 / 2 gives 440 again. The
  // window starts after the onset and ends before the tone does.
  EXPECT_NEAR(hz, 440, 25);
  EXPECT_GT(mix.rms(0, at(0.1), at(0.5)), 0.05);
  EXPECT_LT(mix.rms(0, at(0.8)), 0.001);  // 0.6 s long
  manager->tearDown();
  auto* bank = dynamic_cast<mem::pools::BufferPool*>(bankPool.get());
  ASSERT_NE(bank, nullptr);
  // With the level gone nothing may remain allocated, neither in the engine's pool here nor in the
  // manager's host pool below.
  EXPECT_EQ(bank->getUsedBytes(), 0u);
  auto* host = dynamic_cast<mem::pools::BufferPool*>(SoundManager::hostPool().get());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->getUsedBytes(), 0u);
}

}  // namespace
