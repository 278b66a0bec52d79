#include "app/game/orn/application.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/game/gprj/config_file.h"
#include "app/game/gprj/config_folder.h"
#include "app/game/gprj/config_params.h"
#include "app/game/gprj/language_io.h"
#include "app/game/orn/loader.h"

#include "app/gprj/config_flags.h"
#include "app/gprj/log_commands.h"
#include "core/vel/output.h"
#include "app/orn/game_event_manager.h"
#include "app/ornp/hdl_app_init.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "datamng/data_management.h"
#include "core/stats/stat_manager.h"
#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"
#include "datacompile/startup.h"
#include "fs/async/driver_host_path.h"
#include "fs/archive/game_mounts.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "net/console_network/game/command_handler.h"
#include "net/console_network/game/game_server.h"
#include "scene/hdl_import.h"
#include "platform/crash/error_window.h"
#include "platform/window/window.h"

namespace orn {

namespace {

// The date and time of SOURCE_DATE_EPOCH, run together, when the build was
// given one; otherwise the build id, which the sources alone decide.
#ifdef VEL_BUILD_STAMP
const char* buildStamp() { return VEL_BUILD_STAMP; }
#else
const char* buildStamp() { return sys::getBuildId(); }
#endif

constexpr std::uint32_t kRootDriverSlots = 128;
constexpr char kMenuMap[] = "scenes/menu/menu.sbf";
constexpr char kMainWindowTitle[] = "Brakkon";
constexpr char kMapArg[] = "-map";
// Unload steps the shutdown runs at most; a level unloads in about sixty.
constexpr int kShutdownUnloadSteps = 10000;

// The program folder, where the game's data lies, as the root of the tree.
bool mountRootDriver(const char* programFolder) {
  fs::async::MountTable* table = fs::async::MountTable::get();
  auto driver = fs::async::win32::createWin32PathDriver(kRootDriverSlots, programFolder ? programFolder : ".", false);
  return table && driver && table->mount(driver, "/");
}

// The first level: in developer mode the one "-map" names, if any; otherwise
// the menu. Straight to the loader, so the name is never read as a command.
void requestFirstMap(const vel::COMMAND_LINE* commandLine) {
  LOADER* loader = LOADER::Instance();
  if (!loader) return;
  if (gprj::CONFIG_PARAMS::get()->IsDevMode()) {
    const char* map = commandLine ? commandLine->FindNextArg(kMapArg) : nullptr;
    if (map && !loader->RequestMap(map, nullptr))
      vel::kernelLog().Print(vel::MSG_ERROR, "The map \"", map, "\" is refused");
    return;
  }
  if (loader->State() == gprj::LOADER::kIdle) loader->RequestMap(kMenuMap, nullptr);
}

// Runs the loader until the level is unloaded, as the shutdown does.
void unloadLevel() {
  LOADER* loader = LOADER::Instance();
  if (!loader) return;
  loader->UnloadLevel();
  for (int i = 0; i < kShutdownUnloadSteps && loader->State() != gprj::LOADER::kIdle; ++i) loader->OnTimer(1.0f);
  if (loader->State() != gprj::LOADER::kIdle)
    vel::kernelLog().Print(vel::MSG_ERROR, "The level did not unload before the shutdown");
}

}  // namespace

std::recursive_mutex& renderLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {
std::atomic<RenderHold> gRenderHold{nullptr};

bool renderHeld() {
  RenderHold hold = gRenderHold.load(std::memory_order_acquire);
  return hold && hold();
}
}  // namespace

void setRenderHold(RenderHold hold) { gRenderHold.store(hold, std::memory_order_release); }

APPLICATION::APPLICATION() = default;
APPLICATION::~APPLICATION() = default;

bool APPLICATION::SetNames(const char*) {
  cstl::copyStringBounded(name_, kGameName, sizeof name_);
  cstl::copyStringBounded(buildStamp_, buildStamp(), sizeof buildStamp_);
  cstl::copyStringBounded(company_, kGameName, sizeof company_);
  cstl::copyStringBounded(title_, kGameName, sizeof title_);
  return true;
}

bool APPLICATION::Init(const char* commandLineText) {
  stats::StatManager::create();
  SetNames(commandLineText);
  SetupInit(commandLineText);
  if (!InitCpuComponents()) {
    ShowStartupError("Failed to init CPU Components");
    return false;
  }
  if (!InitOrnpCollections()) {
    ShowStartupError("Failed to init ORNP collections");
    return false;
  }
  iconId_ = kGameIcon;
  if (!InitGameComponents()) {
    ShowStartupError("Failed to init game components");
    return false;
  }
  gprj::createLogCommands();
  if (!InitGprjCollections() || !sbf2::HDL_IMPORT_CLASS::createInstance()) {
    ShowStartupError("Failed to init gprj collections");
    return false;
  }
  if (!LOADER::Create()) {
    ShowStartupError("Failed to init game application");
    return false;
  }
  if (!InitFileSystem()) {
    ShowStartupError("Failed to init file system");
    return false;
  }
  if (!InitConfigParams()) {
    ShowStartupError("Failed to init CONFIG_PARAMS");
    return false;
  }
  platform::window::setMainWindowTitle(kMainWindowTitle);
  if (!StartSubsystems() || !InitGameData()) return false;
  if (!ornp::getAppInitCollection()->InitApp()) {
    gprj::reportInitError(0, "Failed in CallOnInitApp");
    return false;
  }
  if (!RunStartScripts()) return false;
  requestFirstMap(CommandLine());
  return true;
}

bool APPLICATION::InitConfigParams() {
  return gprj::CONFIG_PARAMS::create(CommandLine(), ProgramFolder()) &&
         gprj::CONFIG_PARAMS::get()->Implementation();
}

bool APPLICATION::InitGameData() {
  if (!gprj::CONFIG_PARAMS::get()->RunScript("/config.orn")) {
    gprj::reportInitError(0, "translate /config.orn failed");
    return false;
  }
  // Without a language the texts stay their keys.
  if (gprj::LANGUAGE_IO::CreateDefTable(CommandLine(), ProgramFolder()) && !gprj::LANGUAGE_IO::loadLanguage())
    vel::kernelLog().Print(vel::MSG_WARNING, "No string table: the texts are their keys");
  con::game::initNetwork();
  if (!con::game::SystemHolder::create())
    vel::kernelLog().Print(vel::MSG_ERROR, "No console-network commands");
  fs::async::gamearchive::mountTextureArchives(gprj::LANGUAGE_IO::currentLanguageName());
  // Nothing makes a game server, so nothing listens; the answer is not needed.
  con::game::GameServerHolder::get();
  return true;
}

bool APPLICATION::RunStartScripts() {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  if (!config->RunScript("/autoexec.orn")) {
    gprj::reportInitError(0, "Failed to translate /autoexec.orn");
    return false;
  }
  if (config->IsDevMode()) config->RunScript("/debug.orn");
  return true;
}

bool APPLICATION::InitFileSystem() {
  if (!fs::System::Create(false)) return false;
  fileSystem_ = true;
  if (!gprj::resolveConfigFolder(CommandLine(), ProgramFolder(), configFolder_, sizeof configFolder_))
    vel::kernelLog().Print(vel::MSG_ERROR, "No configuration folder: the options are not kept");
  else if (!gprj::isUsableConfigFolder(configFolder_))
    vel::logSinkf(vel::MSG_ERROR, nullptr, "The configuration folder \"%s\" cannot be used (%s): the options are not kept",
                  configFolder_, std::strerror(errno));
  else if (Crash() == gprj::kCrashFull)
    HwErrorSetDumpFolder(configFolder_);  // dumps and crash reports go with the options
  const char* roots[] = {ProgramFolder(), configFolder_};
  fs::System::MountDrives(roots);
  gprj::loadConfigFile(configFolder_);
  datacompile::startup(configFolder_, vel::getArg(0));
  // Without the name table no scene loads; the start-up goes on all the same.
  if (!datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize))
    vel::kernelLog().Print(vel::MSG_ERROR, "No table of named data: no level can load");
  // Before the subsystems, which load from it as they start. Without the
  // root the scripts are missing, which is no failure.
  if (!mountRootDriver(ProgramFolder())) vel::kernelLog().Print(vel::MSG_ERROR, "The program folder is not mounted");
  // The game archives beside the program answer before its loose files; an
  // archive that is not there leaves them to the root.
  fs::async::gamearchive::mountGameArchives();
  return true;
}

void APPLICATION::ShutdownFileSystem() {
  if (!fileSystem_) return;
  datamng::shutdown();
  datacompile::shutdown();
  gprj::saveConfigFile(configFolder_);
  fs::System::Destroy();
  fileSystem_ = false;
}

void APPLICATION::Shutdown() {
  // Before anything goes, so that every handler still hears it.
  if (GameEventManager* hub = GameEventManager::get()) hub->onSystemTerminating();
  unloadLevel();
  if (ornp::HDL_APP_INIT_COLLECTION* apps = ornp::getAppInitCollection(); apps && apps->IsStarted()) apps->ShutdownApp();
  gprj::LANGUAGE_IO::destroyInstance();
  con::game::GameServerHolder::destroy();
  con::game::SystemHolder::destroy();
  con::game::shutdownNetwork();
  ShutdownSubsystems();
  gprj::CONFIG_PARAMS::destroy();
  ShutdownFileSystem();
  LOADER::Destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
  DestroyGprjCollections();
  ShutdownGameComponents();
  DestroyOrnpCollections();
  gprj::destroyLogCommands();
  ShutdownCpuComponents();
  SetupRelease();
  stats::StatManager::destroy();
}

void APPLICATION::BeginRender() {
  if (renderHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  gprj::APPLICATION::BeginRender();
}

void APPLICATION::RenderAndPresent() {
  if (renderHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  gprj::APPLICATION::RenderAndPresent();
}

int RunApplication(APPLICATION& app) {
  bool ok = app.Init(vel::getCommandLineText());
  if (ok) app.Run();
  app.Shutdown();
  return ok ? 0 : 2;
}

}  // namespace orn
