// The demo data set as the build lays it out in the install tree: every file
// under data/ is a source one of the tools reads, every archive opens through
// the game's archive reader, and the demo race level loads through the
// level loader in the game's own process with what its scripts name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/game/gprj/loader.h"
#include "app/game/tests/in_process_game.h"
#include "app/start/application.h"
#include "app/start/framework.h"
#include "core/tests/log_capture.h"
#include "game/effects/trail_import.h"
#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "game/environment/environment.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/loading_screen.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "gui/swf/movie_cache.h"
#include "nav/nav_mesh.h"
#include "scene/sbf_loader_fast.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"

namespace {

namespace sf = std::filesystem;

// What each kind of file under data/ is read by. Pictures are drawn for the
// project and small; every other kind is text.
struct Kind {
  const char* extension;
  const char* reader;
};
constexpr Kind kKinds[] = {
    {".obj", "levelc, carc, meshc"},   {".mtl", "levelc, carc, meshc"},
    {".txt", "levelc, sbfpack, mktbl"}, {".phys", "levelc (physdata)"},
    {".clips", "levelc (animclip)"},    {".tga", "texconv"},
    {".png", "texconv"},                {".xml", "shaderspec, widgetc"},
    {".glsl", "shaderspec"},            {".lua", "the script system"},
    {".gsf", "carc"},                   {".snd", "sndproject"},
    {".nav", "navbuild"},               {".movie", "moviec"},
    {".ui", "widgetc"},                 {".particles", "sbfpack"},
    {".line", "pathprof"},              {".orn", "the configuration service"},
};
constexpr std::uintmax_t kMaxPictureBytes = 64 * 1024;

const Kind* kindOf(const sf::path& file) {
  for (const Kind& k : kKinds)
    if (file.extension() == k.extension) return &k;
  return nullptr;
}

bool isText(const sf::path& file) {
  std::ifstream in(file, std::ios::binary);
  char c;
  while (in.get(c))
    if (c == '\0') return false;
  return true;
}

TEST(DemoDataTest, EveryFileUnderDataIsAToolsSource) {
  int files = 0;
  for (const auto& entry : sf::recursive_directory_iterator(DATA_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const sf::path& file = entry.path();
    const Kind* kind = kindOf(file);
    ASSERT_NE(kind, nullptr) << file << " is no source kind of the tools";
    if (file.extension() == ".tga" || file.extension() == ".png")
      EXPECT_LE(entry.file_size(), kMaxPictureBytes) << file << " is no small picture";
    else
      EXPECT_TRUE(isText(file)) << file << " should be text for " << kind->reader;
  }
  EXPECT_GT(files, 100);
}

TEST(DemoDataTest, TheCheckRefusesAFileOfAnotherKind) {
  EXPECT_EQ(kindOf("data/levels/demo/track.obj")->reader, std::string("levelc, carc, meshc"));
  for (const char* file : {"data/levels/demo/track.fbx", "data/sound/engine.ogg", "data/menu/menu.sbf",
                           "data/levels/demo/Makefile"})
    EXPECT_EQ(kindOf(file), nullptr) << file;
}

// The tree's archives, read through the game's archive driver over the
// program folder as the root.
class DemoArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::async::MountTable::create());
    ASSERT_TRUE(fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(16, GAME_DIR, false), "/"));
  }
  void TearDown() override { fs::async::MountTable::destroy(); }
};

TEST_F(DemoArchivesTest, EveryArchiveOpensWithItsFiles) {
  const std::map<std::string, std::vector<std::string>> archives = {
      {"scenes", {"demo/demo.sbf", "harbour/harbour.sbf", "cars/demo/demo.sbf", "cars/ai_1/trace_bump"}},
      {"menu", {"menu/menu.sbf"}},
      {"geometry", {"mediterranean.geom"}},
      {"scripts", {"prelude/import.lua", "game/race_level.lua", "ui/menu.lua", "ui/hud.lua"}},
      {"dswf", {"menu.dswf", "options.dswf", "I_hud_trophies.dswf"}},
      {"common", {"lscreen.sbf", "effects.sbf", "fonts/hud.sbf", "fonts/hud.tex"}},
      {"Textures", {"demo.tex", "demo"}},
  };
  for (const auto& [name, files] : archives) {
    auto driver = fs::async::gamearchive::createRandomAccessDriver(8, ("/" + name + ".ga").c_str(), false);
    ASSERT_TRUE(driver && driver->ready()) << name;
    for (const std::string& file : files) {
      fs::async::File* f = driver->open(file.c_str());
      ASSERT_NE(f, nullptr) << name << ".ga: " << file;
      std::string bytes(f->getSize(), '\0');
      EXPECT_TRUE(f->readSync(0, f->getSize(), bytes.data())) << name << ".ga: " << file;
      f->close();
      // The archive holds what lies in the folder it was packed from.
      sf::path loose = name == "menu" ? sf::path(GAME_DIR) / "scenes" / file : sf::path(GAME_DIR) / name / file;
      if (name == "Textures") continue;
      std::ifstream in(loose, std::ios::binary);
      std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, expected) << name << ".ga: " << file;
    }
  }
  for (const char* loose : {"config.orn", "language/english/common.tbl", "media/sound.prj", "media/sound.bnk"})
    EXPECT_TRUE(sf::is_regular_file(sf::path(GAME_DIR) / loose)) << loose;
  EXPECT_FALSE(sf::is_empty(sf::path(GAME_DIR) / "media" / "sound"));
}

// The sound engine reads the project and the bank under its base path
// "/media/" alone: no second copy lies at the top.
TEST_F(DemoArchivesTest, TheSoundProjectAndBankLieOnceInMedia) {
  for (const char* top : {"sound.prj", "sound.bnk"})
    EXPECT_FALSE(sf::exists(sf::path(GAME_DIR) / top)) << top;
}

using gametest::kFrame;

// The demo level through the level loader in this process, on the game's
// data beside it: the names its race script takes, the trophy movie the
// level took from the cache by itself, and the shared effects of common.ga,
// which the race map asked of the common data loader, all without a report
// from their readers.
TEST(DemoLevelTest, TheRaceLevelHoldsWhatItsScriptsName) {
  orn::APPLICATION app;
  testing_output::LogCapture reports(nullptr, vel::MSG_ERROR);
  ASSERT_NO_FATAL_FAILURE(gametest::startOnMap(app, "demo_level_test", "demo"));
  game::Level* level = game::Level::get();
  ASSERT_TRUE(swf::MovieCache::exists());
  EXPECT_TRUE(swf::MovieCache::get()->contains("I_hud_trophies"));

  game::CommonDataLoader* common = game::CommonDataLoader::get();
  ASSERT_NE(common, nullptr);
  EXPECT_TRUE(common->isLoadedOrLoading("/common/effects.sbf"));
  EXPECT_FALSE(common->isProcessing());
  vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::get();
  ASSERT_NE(effects, nullptr);
  for (const char* name : {"Car_Dust_Asphalt_LF", "AI_Dust_Asphalt_RB", "Car_Dust_Grass_LB", "AI_Dust_Grass_RF"}) {
    const vfx::EffectsHolderData* record = effects->findData(name);
    ASSERT_NE(record, nullptr) << name;
    ASSERT_EQ(record->particleCount, 1u) << name;
    EXPECT_NE(record->particles[0].get(), nullptr) << name;
  }
  ASSERT_NE(trail::TrailImport::get(), nullptr);
  EXPECT_NE(trail::TrailImport::get()->data(), nullptr);
  for (const std::string& line : reports.lines)
    for (const char* reader : {"vfx", "EffectHolder", "AnimDirectionalParams", "Trail", "I_hud_trophies", "swf"})
      EXPECT_EQ(line.find(reader), std::string::npos) << line;

  struct Car {
    const char* name;
    int controllerKind;
  };
  const Car cars[] = {{"player", 0}, {"player2", 0}, {"ai_1", 1}, {"ai_2", 1},
                      {"ai_3", 1},   {"ai_4", 1},    {"ai_5", 1}};
  game::VehicleImporter* importer = game::VehicleImporter::get();
  ASSERT_NE(importer, nullptr);
  EXPECT_EQ(importer->count(), 7u);
  for (const Car& car : cars) {
    game::Vehicle* vehicle = game::VehicleImporter::getVehicle(car.name);
    EXPECT_NE(vehicle, nullptr) << car.name;
    if (vehicle) {
      EXPECT_EQ(importer->controllerKind(vehicle), car.controllerKind) << car.name;
    }
  }
  for (int i = 1; i <= 7; ++i) {
    std::string marker = "start_" + std::to_string(i);
    EXPECT_NE(vmrk::IMPORT_MARKER::GetMarkerByName(marker.c_str()), nullptr) << marker;
  }
  for (const char* volume : {"lap_1", "lap_2", "finish"})
    EXPECT_NE(vmrk::IMPORT_VOLUME::GetVolumeByName(volume), nullptr) << volume;
  gs::GameStatImporter* stats = gs::GameStatImporter::get();
  ASSERT_NE(stats, nullptr);
  ASSERT_NE(stats->description(), nullptr);
  EXPECT_EQ(stats->description()->lapVolumeCount, 3);
  ASSERT_NE(level->environment(), nullptr);
  EXPECT_GE(level->environment()->count(), 8u) << "the road, four cones and three crate stacks";
  EXPECT_NE(nav::NavMesh::getNavigationData(), nullptr);

  // On the grid as the race script puts them, the cars stay on the road
  // through the countdown.
  ASSERT_EQ(importer->count(), 7u);
  for (int i = 0; i < 7; ++i)
    game::VehicleImporter::getVehicle(cars[i].name)->placeOnMarker(("start_" + std::to_string(i + 1)).c_str());
  // A trophy unlocked meanwhile plays on the level's movie.
  level->showTrophyUnlocking(1, "bronze");
  for (int frame = 0; frame < 120; ++frame) app.Tick(kFrame);
  EXPECT_EQ(level->pendingTrophies(), 0u);
  for (const Car& car : cars)
    EXPECT_GT(importer->position(game::VehicleImporter::getVehicle(car.name)).y, -1.0f) << car.name;
  app.Shutdown();
}

// The scene files of every archive of the tree, walked in each archive's own
// directory, under the mount the game gives the archive.
std::vector<std::string> archivedScenes() {
  struct Archive {
    const char* name;
    const char* mount;
  };
  const Archive archives[] = {{"scenes", "/scenes/"},     {"menu", "/scenes/"},  {"common", "/common/"},
                              {"geometry", "/geometry/"}, {"scripts", "/scripts/"}, {"dswf", "/dswf/"},
                              {"Textures", "/Textures/"}};
  std::vector<std::string> scenes;
  for (const Archive& archive : archives) {
    auto driver = fs::async::gamearchive::createRandomAccessDriver(8, (std::string("/") + archive.name + ".ga").c_str(),
                                                                   false);
    EXPECT_TRUE(driver && driver->ready()) << archive.name;
    if (!driver || !driver->ready()) continue;
    const auto& directory = driver->directory();
    struct Walk {
      const fs::async::gamearchive::Entry* folder;
      std::string path;
    };
    std::vector<Walk> folders{{directory.root(), archive.mount}};
    while (!folders.empty()) {
      Walk walk = folders.back();
      folders.pop_back();
      for (std::uint32_t i = 0; i < walk.folder->childCount; ++i) {
        const fs::async::gamearchive::Entry& entry = directory.child(*walk.folder, i);
        std::string path = walk.path + entry.name;
        if (!entry.isFile())
          folders.push_back({&entry, path + "/"});
        else if (sf::path(path).extension() == ".sbf" && std::find(scenes.begin(), scenes.end(), path) == scenes.end())
          scenes.push_back(path);
      }
    }
  }
  return scenes;
}

// A level is a scene one folder down under "/scenes/" named as its folder.
std::string levelOf(const std::string& scene) {
  sf::path path(scene);
  if (path.parent_path().parent_path() != "/scenes" || path.stem() != path.parent_path().filename()) return "";
  return path.stem().string();
}

constexpr int kMaxSceneSteps = 2000;

// The reports while scenes load. The prelude's notice that the engine's own
// start chunk still calls create_import_cached comes with every start of the
// scripts, so with every map, and is no scene's.
struct SceneReports final : testing_output::LogCapture {
  SceneReports() : LogCapture(nullptr, vel::MSG_ERROR) {}
  void trace(const vel::LogRecord& record) override {
    if (record.channel && std::strstr(record.channel, "create_import_cached")) return;
    LogCapture::trace(record);
  }
};

// Through a scene-file handle of its own, resident and gone again: the answer
// of the load.
std::int32_t loadAndUnload(const std::string& scene) {
  sbf2::SBF_LOADER_FAST handle(0, 0);
  std::int32_t answer = handle.LoadPrimarySBF(scene.c_str());
  for (int i = 0; i < kMaxSceneSteps && (answer == sbf2::SBF_RC_IN_PROGRESS || answer == sbf2::SBF_RC_PENDING); ++i)
    answer = handle.ProcessYield(100000);
  if (answer != sbf2::SBF_RC_SUCCESS) return answer;
  handle.UnloadPrimarySBF();
  for (int i = 0; i < kMaxSceneSteps && handle.IsLoaderIdle() != sbf2::SBF_RC_SUCCESS; ++i) handle.ProcessYield(100000);
  EXPECT_EQ(handle.IsLoaderIdle(), sbf2::SBF_RC_SUCCESS) << scene << " unloads";
  return answer;
}

// The level as a map through the level loader, as the game loads it; ticks
// until it runs and the loader is idle.
void loadMap(orn::APPLICATION& app, const std::string& level) {
  game::Level* running = game::Level::get();
  ASSERT_TRUE(gprj::requestStartMap(level.c_str()));
  gprj::LOADER* loader = gprj::LOADER::Instance();
  auto loaded = [&] {
    return loader->State() == gprj::LOADER::kIdle && running->isRunning() && app.IdleCount() == 0 &&
           std::string(running->scriptPath()) == "levels/" + level + "/script.lua";
  };
  app.Tick(kFrame);
  for (int frame = 0; frame < gametest::kMaxLoadFrames && !loaded(); ++frame) app.Tick(kFrame);
  EXPECT_TRUE(loaded()) << level;
}

// Every scene of every archive through the scene loader with every importer
// the game registers, and no report: the levels as maps through the level
// loader, every other scene beside the menu and the loading screen's through
// a handle of its own.
TEST(DemoScenesTest, EveryArchivedSceneLoadsWithoutAReport) {
  orn::APPLICATION app;
  ASSERT_NO_FATAL_FAILURE(gametest::startOnMap(app, "demo_scenes_test", "menu"));
  std::vector<std::string> scenes = archivedScenes();
  for (const char* expected : {"/scenes/demo/demo.sbf", "/scenes/harbour/harbour.sbf", "/scenes/menu/menu.sbf",
                               "/scenes/cars/demo/demo.sbf", "/common/effects.sbf", "/common/lscreen.sbf"})
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), expected), scenes.end()) << expected;

  std::vector<std::string> levels;
  for (const std::string& scene : scenes) {
    if (!levelOf(scene).empty()) {
      levels.push_back(levelOf(scene));
      continue;
    }
    // The loading screen holds its own scene from the start-up on; its
    // widget stands for the scene's import.
    if (scene == game::LoadingScreen::kSceneName) {
      ASSERT_NE(game::LoadingScreen::get(), nullptr);
      EXPECT_NE(game::LoadingScreen::get()->getWidget(), nullptr) << scene;
      continue;
    }
    SceneReports reports;
    EXPECT_EQ(loadAndUnload(scene), sbf2::SBF_RC_SUCCESS) << scene;
    EXPECT_TRUE(reports.lines.empty()) << scene << ": " << reports.text();
  }
  for (const std::string& level : levels) {
    SceneReports reports;
    ASSERT_NO_FATAL_FAILURE(loadMap(app, level));
    EXPECT_TRUE(reports.lines.empty()) << level << ": " << reports.text();
  }
  app.Shutdown();
}

}  // namespace
