/*
 * Checks the framework's start-up and shutdown without the game. ToolApp stands in for an
 * application and can make its file-system hook fail; systemClasses turns the existence of nine
 * singletons into one list that is compared as a whole. The fixture points the video driver and
 * the configuration folder away from the real ones before an application starts. Since the
 * singletons are global to the process, each test has to leave none behind for the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game/gprj/db_file_loader.h"
#include "app/game/gprj/language_io.h"
#include "app/ornp/hdl_timer.h"
#include "app/start/framework.h"
#include "app/start/system_classes.h"
#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "gfx/font/font_library.h"
#include "gfx/material/material_system.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/system/render_core.h"
#include "gfx/system/render_system.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture_item_importer.h"
#include "input/inp/input_system.h"
#include "scene/datio/spline_importers.h"
#include "scene/hdl_import.h"
#include "scene/loader_class.h"

namespace {

// Which of the nine system classes exist, in the order they are made.
std::vector<bool> systemClasses() {
  // The position in the list is what the comparisons rely on, so a new class must be added here in
  // creation order and counted in kNone and kAll. Some classes offer exists and others only an
  // instance pointer, hence the two kinds of check.
  return {gfx::tex::TextureItemImporter::exists(),
          gfx::tex::DefaultTextures::exists(),
          font3::FontLibrary::exists(),
          vmrk::IMPORT_VOLUME::instance() != nullptr,
          vmrk::IMPORT_MARKER::instance() != nullptr,
          vmrk::VMRKManagerParamsImporter::exists(),
          datio::splineImporter() != nullptr,
          gfx::MaterialSystem::exists(),
          part::AnimDirectionalParamsImporter::exists()};
}

const std::vector<bool> kNone(9, false);
const std::vector<bool> kAll(9, true);

// A framework application that is not the game, counting its file-system hook.
class ToolApp : public gprj::FRAMEWORK_APPLICATION {
 public:
  // Counts before it answers, so a failing call is counted too. A test sets fileSystemWorks before
  // Init, which is what calls this.
  bool InitFileSystem() override {
    ++fileSystemHooks;
    return fileSystemWorks;
  }
  int fileSystemHooks = 0;
  bool fileSystemWorks = true;
};

class FrameworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The offscreen driver lets the render core start on a machine without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "velframework-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    gFolder = pattern;
    setenv("XDG_CONFIG_HOME", gFolder.c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(gFolder); }
  static inline std::string gFolder;
};

// Asks for both the order key and the very object: another timer with the same key does not count,
// nor does the yielder listed under a different key.
bool hasTimer(std::uint32_t order) {
  for (ornp::HDL_TIMER* h = ornp::getTimerCollection()->list().head(); h; h = h->nextItem())
    if (h->orderKey() == order && h == gprj::FileSysYielder::get()) return true;
  return false;
}

TEST_F(FrameworkTest, TheDefaultStartUpBuildsAFrameworkApplicationWithoutTheGame) {
  ToolApp app;
  ASSERT_TRUE(app.Init("tool -no_exception_handler -nowindow"));
  EXPECT_EQ(app.fileSystemHooks, 1);
  ASSERT_TRUE(gfx::SystemStartupSettings::exists());
  gfx::SystemStartupSettings& settings = *gfx::SystemStartupSettings::get();
  EXPECT_EQ(settings.presentInterval, 0);
  ASSERT_EQ(settings.displayModeCount, 3u);
  const std::uint32_t modes[3][2] = {{1920, 1080}, {1280, 720}, {1600, 900}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(settings.displayModes[i].width, modes[i][0]) << i;
    EXPECT_EQ(settings.displayModes[i].height, modes[i][1]) << i;
  }
  // Room for eight; a ninth is ignored.
  for (std::uint32_t i = 0; i < 6; ++i) settings.addDisplayMode(100 + i, 100);
  // Three default modes and six added make nine: i = 4 fills the last place, index 7, with width
  // 104, and i = 5 is dropped.
  EXPECT_EQ(settings.displayModeCount, 8u);
  EXPECT_EQ(settings.displayModes[7].width, 104u);
  EXPECT_EQ(settings.displayModes[7].height, 100u);
  EXPECT_TRUE(gfx::system::isRenderCoreReady());
  EXPECT_EQ(systemClasses(), kAll);
  EXPECT_TRUE(inp::InputSystem::getDeviceManager());
  EXPECT_TRUE(hasTimer(gprj::FileSysYielder::kOrder));
  // No "DBFile" folder: no database scene and no loader class for it.
  EXPECT_FALSE(gprj::DB_FILE_LOADER::exists());
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), nullptr);
  EXPECT_TRUE(gprj::LANGUAGE_IO::isCreated());

  app.Shutdown();
  // From here on the same things are asked again after Shutdown, so that whatever Init made is
  // seen to be gone.
  EXPECT_FALSE(gfx::SystemStartupSettings::exists());
  EXPECT_FALSE(gfx::system::isRenderCoreReady());
  EXPECT_EQ(systemClasses(), kNone);
  EXPECT_FALSE(gprj::FileSysYielder::exists());
  EXPECT_FALSE(gprj::LANGUAGE_IO::isCreated());
  EXPECT_EQ(fs::System::GetSystem(), nullptr);
}

TEST_F(FrameworkTest, AFailingFileSystemHookStopsTheStartUpAndTheShutdownTakesItDown) {
  ToolApp app;
  app.fileSystemWorks = false;
  EXPECT_FALSE(app.Init("tool -no_exception_handler -nowindow"));
  EXPECT_TRUE(app.QuitRequested()) << "the report ends the application";
  EXPECT_EQ(systemClasses(), kNone) << "the steps after the hook did not run";
  // The render core comes up before the hook, so a failed Init leaves it running and Shutdown
  // still has something to take down.
  EXPECT_TRUE(gfx::system::isRenderCoreReady());
  app.Shutdown();
  EXPECT_FALSE(gfx::system::isRenderCoreReady());
  EXPECT_FALSE(gfx::SystemStartupSettings::exists());
}

TEST(SystemClassesTest, TheReleaseAfterAPartialCreateDestroysExactlyWhatExists) {
  // No application runs in this test, so it makes the import class itself, ahead of the importers,
  // and destroys it after both releases.
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  // Three of the nine, as a create whose other allocations failed leaves them.
  ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, false));
  ASSERT_TRUE(vmrk::IMPORT_MARKER::create());
  ASSERT_TRUE(part::AnimDirectionalParamsImporter::create());
  // The font library is third in the list, the marker importer fifth and the particle parameter
  // importer ninth.
  EXPECT_EQ(systemClasses(), (std::vector<bool>{false, false, true, false, true, false, false, false, true}));
  gprj::releaseSystemClasses();
  EXPECT_EQ(systemClasses(), kNone);
  gprj::releaseSystemClasses();  // nothing left to touch
  EXPECT_EQ(systemClasses(), kNone);
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

}  // namespace
