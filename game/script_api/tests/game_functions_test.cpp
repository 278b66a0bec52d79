// The functions the game scripts call, over the level and recording ports:
// each one's effect, the player name's UTF-16 and its cut, the graphics
// options, the virus run on a server and a client, and the shutdown.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/gprj/application_base.h"
#include "app/ornp/hdl_timer.h"
#include "app/vels/options.h"
#include "datamng/data_management.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_data.h"
#include "datamng/ext_pointer_table.h"
#include "fs/async/mount_table.h"
#include "game/camera/game_camera.h"
#include "game/gs/game_stat_importer.h"
#include "game/gs/virus_run.h"
#include "game/hud/minimap_import.h"
#include "game/level/tests/level_fixture.h"
#include "game/script_api/game_functions.h"
#include "scene/hdl_import.h"

namespace {

using level_test::LevelFixture;
using level_test::RecordingVehicles;

// The rows run in order on one level and some build on earlier ones: the reload tick needs the
// request before it, and the row for a third screen expects the car that the previous row
// assigned.
TEST_F(LevelFixture, EachScriptFunctionActsOnTheLevel) {
  ASSERT_TRUE(camera::GameCamera::create());
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(hud::MinimapImport::create());
  game::Level& level = runningLevel();
  game::Vehicle* second = RecordingVehicles::vehicle(cars[1]);
  // Longer than the 255 characters that are kept, so the cut shows.
  const std::string longName(300, 'v');
  // call acts and effect then checks; rows with an empty call only read a default or a state left
  // by the setup.
  struct Case {
    const char* name;
    std::function<void()> call;
    std::function<bool()> effect;
  } cases[] = {
      {"getGameMode", [] {}, [&] { return game::getGameMode() == &level.gameMode(); }},
      {"selectPlayerVehicle keeps 255 characters", [&] { game::selectPlayerVehicle(longName.c_str()); },
       [&] { return std::string(level.selectedVehicleName()) == longName.substr(0, 255); }},
      {"selectPlayerVehicle without a name stores the empty text", [] { game::selectPlayerVehicle(nullptr); },
       [&] { return *level.selectedVehicleName() == '\0'; }},
      {"setRenderScale", [] { game::setRenderScale(0.5f); }, [&] { return level.renderScale() == 0.5f; }},
      {"setForceScreenBlur", [] { game::setForceScreenBlur(true); }, [&] { return level.forceScreenBlur(); }},
      {"getCurFrameGameElapsed", [&] { level.update(0.02f); },
       [&] { return game::getCurFrameGameElapsed() == level.frameGameElapsed(); }},
      {"fastReloadMap", [] { game::fastReloadMap(); },
       [&] { return level.reloadState() == game::Level::kReloadRequested; }},
      {"the tick after fastReloadMap reloads in place",
       [&] {
         // Emptied first, so the restart entry can only come from this tick.
         log.calls.clear();
         level.update(0.016f);
       },
       [&] { return log.has("restartAi 1") && level.reloadState() == game::Level::kNoReload; }},
      {"isSystemMenuOpen", [] {}, [] { return !game::isSystemMenuOpen(); }},
      {"getSelectedRegion", [] {}, [] { return std::strcmp(game::getSelectedRegion(), "eu") == 0; }},
      {"getSelectedLanguage without a table", [] {},
       [] { return std::strcmp(game::getSelectedLanguage(), "Unknown") == 0; }},
      {"scoresServer", [] {}, [] { return game::scoresServer() == 0; }},
      {"getSetting of a missing option", [] {}, [] { return game::getSetting("ShadowsQuality") == 0; }},
      {"getSetting",
       [] {
         // The option is added only here, because an earlier row needs it to be missing.
         vels::addOptionGroup("RHW");
         vels::addIntOption("RHW", "ShadowsQuality");
         vels::writeIntOption("RHW", "ShadowsQuality", 2);
       },
       [] { return game::getSetting("ShadowsQuality") == 2 && game::getSetting(nullptr) == 0; }},
      {"steamConnected without a running service", [] {}, [] { return !game::steamConnected(); }},
      {"steamConnected", [&] { online.running = true; }, [] { return game::steamConnected(); }},
      {"getResolution past the end", [] {},
       [] { return game::getResolution(0) == nullptr && game::getResolution(-1) == nullptr; }},
      {"showTrophyUnlocking", [] { game::showTrophyUnlocking(2, "gold"); },
       [&] { return level.pendingTrophies() == 1; }},
      {"minimapSetVisible", [] { hud::minimapSetVisible(false); },
       [] { return !hud::MinimapImport::get()->visible; }},
      {"GameMode setCurrentMode", [] { game::getGameMode()->setCurrentMode(1); },
       [&] { return level.gameMode().currentMode == game::GameMode::kSplitScreen; }},
      {"GameMode assignPlayerToScreen", [&] { game::getGameMode()->assignPlayerToScreen(second, 1); },
       [&] { return level.gameMode().screenPlayer[1] == second && level.getScreenVehicle(1) == second; }},
      {"GameMode assignPlayerToScreen past the two screens changes nothing",
       [&] { game::getGameMode()->assignPlayerToScreen(second, 2); },
       [&] { return level.gameMode().screenPlayer[0] == nullptr && level.gameMode().screenPlayer[1] == second; }},
      {"GameMode clear",
       [&] {
         // Set by hand so that clear has an override to remove besides the assigned car.
         level.gameMode().cameraOverride = true;
         game::getGameMode()->clear();
       },
       [&] { return !level.gameMode().screenPlayer[1] && !level.gameMode().cameraOverride; }},
      {"playAnimCamera in split screen starts the race at once",
       [&] {
         // Emptied so that both boosts must come from this call.
         log.calls.clear();
         game::playAnimCamera(3.0f);
       },
       [&] { return log.has("boost 0") && log.has("boost 1"); }},
  };
  // EXPECT keeps the loop going after a failure, and the name tells which row failed.
  for (const Case& c : cases) {
    c.call();
    EXPECT_TRUE(c.effect()) << c.name;
  }
  // Destroyed in the reverse order of creation.
  hud::MinimapImport::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
  camera::GameCamera::destroy();
}

// The calls without a result pass simply by returning: there is neither a level nor a minimap for
// them to act on.
TEST_F(LevelFixture, WithoutALevelTheFunctionsAnswerTheirDefaults) {
  game::selectPlayerVehicle("car");
  game::fastReloadMap();
  game::playAnimCamera(0);
  hud::minimapSetVisible(false);
  EXPECT_EQ(game::getGameMode(), nullptr);
  EXPECT_EQ(game::getCurFrameGameElapsed(), 0.0f);
  EXPECT_EQ(game::getResolution(0), nullptr);
  EXPECT_FALSE(game::isSbfAlreadyLoaded("scenes/menu/menu.sbf"));
  EXPECT_FALSE(game::isSbfAlreadyLoaded(nullptr));
}

TEST(SceneLoadedTest, ANameResolvedInTheNamedDataTableIsLoaded) {
  // The mount table is created before the data management and destroyed after it.
  ASSERT_TRUE(fs::async::MountTable::create());
  ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
  // Stands for the scene's data; the table is given its address, so it has to live until the
  // shutdown below.
  int scene = 0;
  ASSERT_TRUE(datamng::ExtPointerTable::registerStatic("scenes/menu/menu.sbf", &scene, sizeof scene,
                                                        mem::PoolRef(datamng::getDoNothingPool())));
  {
    // Held in a block of its own so that it is released before datamng::shutdown.
    datamng::ExtPointerData held("scenes/menu/menu.sbf");
    EXPECT_TRUE(game::isSbfAlreadyLoaded("scenes/menu/menu.sbf"));
    EXPECT_FALSE(game::isSbfAlreadyLoaded("scenes/harbour/harbour.sbf"));
    EXPECT_FALSE(game::isSbfAlreadyLoaded(nullptr));
  }
  datamng::shutdown();
  fs::async::MountTable::destroy();
}

// The result is copied into a string because the next call overwrites the buffer that
// getPlayerName returns.
std::u16string nameOf(const char* utf8, level_test::RecordingOnline& online) {
  online.name = utf8;
  return game::getPlayerName();
}

TEST_F(LevelFixture, PlayerNamesAreCutAfterFifteenUnitsAndNeverInsideAPair) {
  EXPECT_EQ(std::u16string(game::getPlayerName()), u"") << "an empty persona name";
  // Lengths count UTF-16 units, not bytes: the accented name has 19 bytes but 15 units, so it
  // stays whole. With 14 letters before the pair, its high half sits at index 14 and is dropped;
  // with 13 letters the low half sits there and the pair survives.
  struct Case {
    const char* name;
    const char* utf8;
    std::u16string want;
  } cases[] = {
      {"16 units whole", "abcdefghijklmnop", u"abcdefghijklmnop"},
      {"17 units: 15 and the mark", "abcdefghijklmnopq", u"abcdefghijklmno;"},
      {"accents are one unit each", "Zo\xc3\xab Zo\xc3\xab Zo\xc3\xab Zo\xc3\xab", u"Zo\u00eb Zo\u00eb Zo\u00eb Zo\u00eb"},
      {"a pair at the cut stays whole", "abcdefghijklmn\xf0\x9f\x98\x80xy", u"abcdefghijklmn;"},
      {"a pair before the cut is kept", "abcdefghijklm\xf0\x9f\x98\x80xyz", u"abcdefghijklm\U0001F600;"},
      {"a bad byte becomes the replacement character", "a\xff" "b", u"a\ufffdb"},
      {"a cut sequence too", "a\xe2\x82" "b", u"a\ufffdb"},
      {"an overlong form too", "a\xc0\xaf" "b", u"a\ufffd\ufffdb"},
      {"an encoded surrogate too", "a\xed\xa0\x80" "b", u"a\ufffdb"},
  };
  // A truncated sequence gives one replacement, since its lead and fitting continuation byte are
  // consumed together. The overlong form gives two: C0 is refused as a lead, then AF stands alone.
  // The encoded surrogate is read whole as D800 and gives one.
  for (const Case& c : cases) EXPECT_EQ(nameOf(c.utf8, online), c.want) << c.name;
}

// What glibc makes of UTF-8 as UTF-16LE, one unit a pair of bytes.
std::u16string iconvUtf16(const std::string& utf8) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would show up as an
  // extra first unit.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // iconv takes a non-const input pointer and moves it along, hence the copy.
  std::string in = utf8;
  // UTF-16 needs at most two bytes for each byte of UTF-8, so four leave ample room.
  std::vector<char> out(utf8.size() * 4 + 4);
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  // iconv returns -1 for malformed input or a full buffer, so the text compared here has to be
  // valid UTF-8.
  EXPECT_NE(iconv(cd, &from, &left, &to, &room), static_cast<std::size_t>(-1));
  iconv_close(cd);
  std::u16string units;
  // The low byte comes first. Going through unsigned char keeps bytes from 0x80 up from being
  // sign-extended into the other half of the unit.
  for (char* p = out.data(); p < to; p += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
  return units;
}

TEST(PlayerNameTest, TheUtf16IsGlibcs) {
  // Covers each sequence length and its edges: U+0080, U+0800 and U+10000 are the smallest values
  // of two, three and four bytes, and U+10FFFF is the largest of all. U+FFFD is there as a genuine
  // character, not as a replacement.
  const std::string text =
      "Z\xc3\xbcrich \xe5\x90\x8d\xe5\x89\x8d \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xef\xbf\xbd \xc2\x80 "
      "\xe0\xa0\x80 \xf0\x90\x80\x80 end";
  char16_t out[game::kPlayerNameCapacity];
  const std::size_t n = game::utf8ToUtf16(text.c_str(), out, game::kPlayerNameCapacity);
  EXPECT_EQ(std::u16string(out, n), iconvUtf16(text));
  // A pair that does not fit before the terminator is left out whole.
  char16_t small[4];
  // After "ab" two places remain, but the pair and the terminator need three. With a capacity of 5
  // it would fit.
  EXPECT_EQ(game::utf8ToUtf16("ab\xf0\x9f\x98\x80", small, 4), 2u);
  EXPECT_EQ(std::u16string(small), u"ab");
}

TEST_F(LevelFixture, GraphicsOptionsAreWrittenInOrderAndTheModeResetOnlyOnAChange) {
  // Static because the callback below captures nothing and can reach only such a variable; cleared
  // because it outlives the test body.
  static std::vector<std::string> writes;
  writes.clear();
  const char* names[] = {"Resolution",         "XResolution", "YResolution",        "ShadowsQuality",
                         "WaterQuality",       "PostprocessQuality", "Aspect",       "TexturesQuality",
                         "AntialiasingQuality", "VsyncQuality"};
  vels::addOptionGroup("RHW");
  for (const char* name : names)
    vels::setOptionCallback(vels::addIntOption("RHW", name), 0, 0, 0,
                            [](velsOPTION* option, std::uint32_t code, const void*) -> std::uint32_t {
                              // Other notification codes are ignored, so the list holds writes
                              // alone.
                              if (code == vels::kWritten) writes.emplace_back(option->name);
                              return 0;
                            });
  makeLevel(false);
  // Drops what creating the level logged, so a display mode found later comes from the update.
  log.calls.clear();
  game::updateGraphicSettings(3, 2, 1, 1, 1, 0, 4, 1);
  // Eleven writes for ten options: ShadowsQuality is written twice, once before the resolution and
  // once after it.
  const std::vector<std::string> order = {"AntialiasingQuality", "VsyncQuality",   "ShadowsQuality",
                                          "Resolution",          "XResolution",    "YResolution",
                                          "ShadowsQuality",      "WaterQuality",   "PostprocessQuality",
                                          "Aspect",              "TexturesQuality"};
  EXPECT_EQ(writes, order);
  EXPECT_TRUE(log.has("displayMode 0x0")) << "an index past the end takes the first mode";
  writes.clear();
  log.calls.clear();
  // The same values again: this tells the writes, which repeat, from the mode change, which must
  // not.
  game::updateGraphicSettings(3, 2, 1, 1, 1, 0, 4, 1);
  EXPECT_EQ(writes, order) << "the stored values are written again";
  EXPECT_FALSE(log.has("displayMode 0x0")) << "but no mode is applied";
  // The stored index stays the requested 3 although the first mode was the one applied.
  EXPECT_EQ(game::getSetting("Resolution"), 3);
}

TEST_F(LevelFixture, TheVirusRunOnAServerAndOnAClient) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(gs::GameStatImporter::create());
  // Outside a server finishVirusRunGame and allAreReadyToRestartVirusRun return at once, hence the
  // empty lists. Readiness works in each mode, and a client also tells the server before its bomb
  // is released.
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> finished;  // what finishVirusRunGame does
    std::vector<std::string> ready;     // readyToRestartVirusRun
    std::vector<std::string> allReady;  // allAreReadyToRestartVirusRun
  } cases[] = {
      {"server", game::ports::kServer, {"virusStats 7", "virusStats 7", "stats 0", "stats 1"},
       {"releaseBomb 0"}, {"allReady"}},
      {"client", game::ports::kClient, {}, {"readyToServer 7", "releaseBomb 0"}, {}},
      {"no network game", game::ports::kNoNetworkGame, {}, {"releaseBomb 0"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    network.mode = c.mode;
    network.clock = 2500000;
    // The log is emptied before each step, so each list holds the calls of one function.
    log.calls.clear();
    game::startVirusRunGame();
    EXPECT_FLOAT_EQ(game::virusRunStartTime(), 2.5f) << "the network clock in seconds";
    EXPECT_EQ(log.calls, std::vector<std::string>{"prepareVirusRun 0"}) << "only the locally driven car";
    log.calls.clear();
    game::finishVirusRunGame();
    EXPECT_EQ(log.calls, c.finished);
    // Only the server ends the run; in the other two modes the start time of 2.5 is still in place
    // after the call.
    EXPECT_EQ(game::isVirusRunActive(), c.mode != game::ports::kServer);
    log.calls.clear();
    game::readyToRestartVirusRun();
    EXPECT_EQ(log.calls, c.ready);
    log.calls.clear();
    game::allAreReadyToRestartVirusRun();
    EXPECT_EQ(log.calls, c.allReady);
  }
  // The start time is global and the last row leaves a run going, so it is ended here for the
  // tests that follow.
  game::setVirusRunStartTime(-1.0f);
  gs::GameStatImporter::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

TEST_F(LevelFixture, WithoutTheNetworkNoVirusRunGoesOnAndWithoutALocalCarNoneIsReady) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(gs::GameStatImporter::create());
  // With no network the start time becomes 0, which does not count as a running virus run.
  game::ports::installNetwork(nullptr);
  game::startVirusRunGame();
  EXPECT_FALSE(game::isVirusRunActive()) << "the clock reads 0";
  // Leaves just the car that is not driven locally, so there is no first local car and the
  // function stops before it reaches the importer.
  vehicles.cars = {&cars[1]};
  log.calls.clear();
  game::readyToRestartVirusRun();
  EXPECT_TRUE(log.calls.empty());
  // Puts back the value for no run in place of the 0 stored above.
  game::setVirusRunStartTime(-1.0f);
  gs::GameStatImporter::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

// The main loop with the game's timer collection and nothing else.
class LoopApp : public gprj::APPLICATION_BASE {
 public:
  // The timer below joins this collection when it is constructed, so Init has to come first.
  bool Init(const char*) override { return InitOrnpCollections(); }
  void Shutdown() override { DestroyOrnpCollections(); }
  void ShowStartupError(const char*) override {}
  void OnQuit() override { ++quits; }
  int quits = 0;
};

// Counts its ticks and asks for the shutdown on the second. It keeps counting afterwards, so a
// loop that ran on would show as a third.
struct ShutdownOnSecondFrame : ornp::HDL_TIMER {
  ShutdownOnSecondFrame() : ornp::HDL_TIMER(100, ornp::getTimerCollection()) {}
  void OnTimer(float) override {
    if (++frames == 2) game::setShutdown();
  }
  int frames = 0;
};

TEST(ShutdownTest, TheMainLoopEndsAfterTheCurrentFrame) {
  // The registry is created before the app and destroyed after the app's block has ended.
  ASSERT_TRUE(vels::createRegistry());
  {
    LoopApp app;
    ASSERT_TRUE(app.Init(""));
    {
      // The inner block destroys the timer before Shutdown destroys the collection it belongs to.
      ShutdownOnSecondFrame timer;
      // Returns only because the timer requests the quit; if setShutdown did not reach this app,
      // the test would hang here.
      app.Run();
      EXPECT_EQ(timer.frames, 2);
    }
    EXPECT_TRUE(app.QuitRequested());
    // The quit handler runs once, not once for each frame after the request.
    EXPECT_EQ(app.quits, 1);
    app.Shutdown();
  }
  vels::destroyRegistry();
}

}  // namespace
