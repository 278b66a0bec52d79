#include "app/game/orn/application.h"

#include "app/game/gprj/config_file.h"
#include "app/game/gprj/config_folder.h"

#include "app/gprj/config_flags.h"
#include "app/gprj/log_commands.h"
#include "core/vel/output.h"
#include "app/orn/os_handler.h"
#include "core/cstl/strings.h"
#include "core/stats/stat_manager.h"
#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"
#include "fs/drives/system.h"
#include "platform/crash/error_window.h"

namespace orn {

namespace {

// The date and time of SOURCE_DATE_EPOCH, run together, when the build was
// given one; otherwise the build id, which the sources alone decide.
#ifdef VEL_BUILD_STAMP
const char* buildStamp() { return VEL_BUILD_STAMP; }
#else
const char* buildStamp() { return sys::getBuildId(); }
#endif

}  // namespace

std::recursive_mutex& renderLock() {
  static std::recursive_mutex lock;
  return lock;
}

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
  if (!InitGprjCollections()) {
    ShowStartupError("Failed to init gprj collections");
    return false;
  }
  // Developer mode also keeps the game running in the background.
  bool developer = CommandLine() && CommandLine()->FindArg("-dev") >= 0;
  gprj::setDeveloperMode(developer);
  gprj::setBackgroundFlag(developer);
  if (!InitFileSystem()) {
    ShowStartupError("Failed to init file system");
    return false;
  }
  if (!StartSubsystems()) return false;
  return createOsHandler();
}

bool APPLICATION::InitFileSystem() {
  if (!fs::System::Create(false)) return false;
  fileSystem_ = true;
  if (!gprj::resolveConfigFolder(CommandLine(), ProgramFolder(), configFolder_, sizeof configFolder_))
    vel::kernelLog().Print(vel::MSG_ERROR, "No configuration folder: the options are not kept");
  else if (Crash() == gprj::kCrashFull)
    HwErrorSetDumpFolder(configFolder_);  // dumps and crash reports go with the options
  const char* roots[] = {ProgramFolder(), configFolder_};
  fs::System::MountDrives(roots);
  gprj::loadConfigFile(configFolder_);
  return true;
}

void APPLICATION::ShutdownFileSystem() {
  if (!fileSystem_) return;
  gprj::saveConfigFile(configFolder_);
  fs::System::Destroy();
  fileSystem_ = false;
}

void APPLICATION::Shutdown() {
  destroyOsHandler();
  ShutdownSubsystems();
  ShutdownFileSystem();
  DestroyGprjCollections();
  ShutdownGameComponents();
  DestroyOrnpCollections();
  gprj::destroyLogCommands();
  ShutdownCpuComponents();
  SetupRelease();
  stats::StatManager::destroy();
}

void APPLICATION::BeginRender() {
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  gprj::APPLICATION::BeginRender();
}

void APPLICATION::RenderAndPresent() {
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
