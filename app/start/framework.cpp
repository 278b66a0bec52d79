/*
 * Holds the start-up and shutdown steps that applications of the framework share, and
 * FRAMEWORK_APPLICATION, which strings them together. InitFramework builds the collections, the
 * file system and CONFIG_PARAMS; initSystems then starts rendering, the window, input and the
 * scripts on top of them. Shutdown goes the other way: releaseSystems first, as it still needs
 * CONFIG_PARAMS and the loader, then ShutdownFramework. A failing step returns false and undoes
 * nothing, so Shutdown is needed after a failed Init too.
 */
#include "app/start/framework.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/game/gprj/config_file.h"
#include "app/game/gprj/config_folder.h"
#include "app/game/gprj/config_params.h"
#include "app/game/gprj/db_file_loader.h"
#include "app/game/gprj/language_io.h"
#include "app/game/gprj/loader.h"
#include "app/gprj/log_commands.h"
#include "app/ornp/hdl_app_init.h"
#include "app/start/system_classes.h"
#include "core/log/log_sink.h"
#include "core/vel/output.h"
#include "gfx/system/render_system.h"
#include "input/inp/input_system.h"
#include "net/console_network/game/command_handler.h"
#include "net/console_network/game/game_server.h"
#include "platform/crash/error_window.h"
#include "scene/hdl_import.h"

namespace gprj {

namespace {

constexpr char kMapArg[] = "-map";
// Unload steps a shutdown runs at most; a level unloads in about sixty.
constexpr int kShutdownUnloadSteps = 10000;

// Returns false so that a caller can report and leave in one statement.
bool fail(const char* message) {
  reportInitError(0, message);
  return false;
}

const vel::COMMAND_LINE* commandLine() {
  vel::APPLICATION* app = vel::currentApplication();
  return app ? app->CommandLine() : nullptr;
}

// Null without CONFIG_PARAMS, so the options file has to be loaded and saved while that object
// exists.
const char* configFolder() {
  CONFIG_PARAMS* config = CONFIG_PARAMS::get();
  return config ? config->GetIniFolder() : nullptr;
}

}  // namespace

FileSysYielder::FileSysYielder() : ornp::HDL_TIMER(kOrder, ornp::getTimerCollection()) {}

void FileSysYielder::OnTimer(float) { fs::System::Update(); }

bool initProjectCollections(APPLICATION_BASE& app) {
  bool ok = app.InitGprjCollections();
  // The call stands left of && so that it runs even when ok is already false; with ok first it
  // would be skipped.
  ok = sbf2::HDL_IMPORT_CLASS::createInstance() && ok;
  ok = inp::InputSystem::create() && ok;
  return ok;
}

void destroyProjectCollections(APPLICATION_BASE& app) {
  inp::InputSystem::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
  app.DestroyGprjCollections();
}

bool initFileSystemDrives(APPLICATION& app, char* folder, std::size_t capacity) {
  bool made = fs::System::Create(false);
  // Leaves a valid empty string even if the resolver writes nothing.
  folder[0] = '\0';
  // A missing or unusable folder is logged but does not change the result, which depends on
  // fs::System::Create alone. The log call reads errno right after isUsableConfigFolder; another
  // call put between them could overwrite the reason.
  if (!resolveConfigFolder(app.CommandLine(), app.ProgramFolder(), folder, capacity))
    vel::kernelLog().Print(vel::MSG_ERROR, "No configuration folder: the options are not kept");
  else if (!isUsableConfigFolder(folder))
    vel::logSinkf(vel::MSG_ERROR, nullptr, "The configuration folder \"%s\" cannot be used (%s): the options are not kept",
                  folder, std::strerror(errno));
  else if (app.Crash() == kCrashFull)
    HwErrorSetDumpFolder(folder);  // dumps and crash reports go with the options
  const char* roots[] = {app.ProgramFolder(), folder};
  fs::System::MountDrives(roots);
  return made;
}

bool initConfigParams(APPLICATION& app) {
  // get() is reached only after create() succeeded; an object without an Implementation() counts
  // as a failure too.
  return CONFIG_PARAMS::create(app.CommandLine(), app.ProgramFolder()) && CONFIG_PARAMS::get()->Implementation();
}

bool requestStartMap(const char* map) {
  LOADER* loader = LOADER::Instance();
  if (loader && loader->RequestMap(map, nullptr)) return true;
  vel::logSinkf(vel::MSG_ERROR, nullptr, "The map \"%s\" is refused", map);
  return false;
}

void unloadLevelNow() {
  LOADER* loader = LOADER::Instance();
  if (!loader) return;
  loader->UnloadLevel();
  // Steps the loader by hand. An unload that needs 60 steps leaves the loop with i at 60; one that
  // never becomes idle ends after 10000 steps, is reported, and the shutdown goes on instead of
  // hanging.
  for (int i = 0; i < kShutdownUnloadSteps && loader->State() != LOADER::kIdle; ++i) loader->OnTimer(1.0f);
  if (loader->State() != LOADER::kIdle)
    vel::kernelLog().Print(vel::MSG_ERROR, "The level did not unload before the shutdown");
}

bool initSystems() {
  loadConfigFile(configFolder());
  con::game::initNetwork();
  if (!con::game::SystemHolder::create()) vel::kernelLog().Print(vel::MSG_ERROR, "No console-network commands");
  con::game::GameServerHolder::get();
  gfx::SystemStartupSettings::create();
  gfx::SystemStartupSettings* settings = gfx::SystemStartupSettings::get();
  if (!settings) return fail("render system init failed");
  settings->presentInterval = 1;
  settings->addDisplayMode(1920, 1080);
  settings->addDisplayMode(1280, 720);
  settings->addDisplayMode(1600, 900);
  settings->presentInterval = 0;
  // The render core comes with the device.
  if (!gfx::system::startup(*settings)) return fail("render system init failed");
  showMainWindow();
  APPLICATION_BASE* app = currentFrameworkBase();
  if (!app || !app->InitFileSystem()) return fail("unable to init filesystem");
  // Used below without a null test: initSystems requires that initConfigParams has succeeded,
  // which Init ensures by running InitFramework first.
  CONFIG_PARAMS* config = CONFIG_PARAMS::get();
  if (!config->RunScript("/config.orn")) return fail("translate config.orn failed");
  // A failing CreateDefTable skips the load without a message; a failing load only warns. Neither
  // ends the start-up.
  if (LANGUAGE_IO::CreateDefTable(commandLine(), app->ProgramFolder()) && !LANGUAGE_IO::loadLanguage())
    vel::kernelLog().Print(vel::MSG_WARNING, "No string table: the texts are their keys");
  if (!inp::InputSystem::createDevices()) return fail("Failed to CreateInputDriver");
  if (!inp::InputSystem::startDevices()) return fail("Failed to InitializeInput");
  if (!initSystemClasses()) return fail("Failed to init system classes");
  char db[CONFIG_PARAMS::kResultCapacity];
  // The scene is optional: without a "DBFile" entry nothing is created, and the start-up goes on.
  if (config->FindFile(db, "DBFile", nullptr, nullptr, 0, false)) DB_FILE_LOADER::create(db);
  if (!ornp::getAppInitCollection() || !ornp::getAppInitCollection()->InitApp())
    return fail("Failed in CallOnInitApp");
  if (!config->RunScript("/autoexec.orn")) return fail("Failed to translate autoexec.orn");
  // Unlike the two scripts before it, a failing "/debug.orn" is ignored, and so is a refused map:
  // both leave the result true.
  if (config->IsDevMode()) {
    config->RunScript("/debug.orn");
    const vel::COMMAND_LINE* line = commandLine();
    if (const char* map = line ? line->FindNextArg(kMapArg) : nullptr) requestStartMap(map);
  }
  return true;
}

void releaseSystems() {
  // Comes first, while CONFIG_PARAMS can still name the folder.
  saveConfigFile(configFolder());
  unloadLevelNow();
  // The handlers are shut down only if they were started; a start-up that failed before InitApp()
  // leaves nothing to do here.
  if (ornp::HDL_APP_INIT_COLLECTION* apps = ornp::getAppInitCollection(); apps && apps->IsStarted()) apps->ShutdownApp();
  DB_FILE_LOADER::destroy();
  releaseSystemClasses();
  inp::InputSystem::destroyDevices();
  hideMainWindow();
  // The settings object may be absent after an early failure, so its existence is tested before
  // the render system is shut down.
  if (gfx::SystemStartupSettings::exists()) gfx::system::shutdown();
  gfx::SystemStartupSettings::destroy();
  LANGUAGE_IO::destroyInstance();
  // Made by initSystems, so they go with it rather than with the process.
  con::game::GameServerHolder::destroy();
  con::game::SystemHolder::destroy();
  con::game::shutdownNetwork();
}

bool FRAMEWORK_APPLICATION::Init(const char* commandLineText) {
  SetupInit(commandLineText);
  // && keeps initSystems from running on a framework that did not come up.
  return InitFramework() && initSystems();
}

void FRAMEWORK_APPLICATION::Shutdown() {
  releaseSystems();
  ShutdownFramework();
  SetupRelease();
}

bool FRAMEWORK_APPLICATION::InitFramework() {
  auto stop = [this](const char* text) {
    ShowStartupError(text);
    return false;
  };
  if (!InitCpuComponents()) return stop("Failed to init CPU Components");
  if (!InitOrnpCollections()) return stop("Failed to init ORNP collections");
  if (!InitGameComponents()) return stop("Failed to init game components");
  createLogCommands();
  if (!initProjectCollections(*this)) return stop("Failed to init gprj collections");
  if (!initFileSystemDrives(*this, configFolder_, sizeof configFolder_)) return stop("Failed to init file system");
  if (!initConfigParams(*this)) return stop("Failed to init CONFIG_PARAMS");
  FileSysYielder::create();
  return true;
}

// Undoes InitFramework in reverse, except that the log commands stay until the ORNP collections
// are gone. The yielder has to go before fs::System::Destroy(), because its timer calls
// fs::System::Update().
void FRAMEWORK_APPLICATION::ShutdownFramework() {
  FileSysYielder::destroy();
  CONFIG_PARAMS::destroy();
  fs::System::Destroy();
  destroyProjectCollections(*this);
  ShutdownGameComponents();
  DestroyOrnpCollections();
  destroyLogCommands();
  ShutdownCpuComponents();
}

}  // namespace gprj
