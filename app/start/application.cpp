/*
 * Carries the game from start to exit: RunApplication calls Init, Run and Shutdown on one object.
 * Init builds the framework first and calls GAME::Init last, because that reads CONFIG_PARAMS and
 * mounts the game's files. Shutdown also follows a failed Init, so it must cope with a half-built
 * state.
 */
#include "app/start/application.h"

#include "app/game/gprj/config_params.h"
#include "app/gprj/log_commands.h"
#include "app/start/framework.h"
#include "app/start/game.h"
#include "app/start/game_loader.h"
#include "core/cstl/strings.h"
#include "core/stats/stat_manager.h"
#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"
#include "gfx/device/frame.h"
#include "gfx/system/render_core.h"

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

APPLICATION::APPLICATION() = default;
APPLICATION::~APPLICATION() = default;

// The argument is ignored; each copy is bounded by the size of its own array.
bool APPLICATION::SetNames(const char*) {
  cstl::copyStringBounded(name_, kGameName, sizeof name_);
  cstl::copyStringBounded(buildStamp_, buildStamp(), sizeof buildStamp_);
  cstl::copyStringBounded(company_, kGameName, sizeof company_);
  cstl::copyStringBounded(title_, kGameName, sizeof title_);
  return true;
}

bool APPLICATION::InitGameApplication() { return GAME::create() && createGameLoader(); }

bool APPLICATION::Init(const char* commandLineText) {
  auto stop = [this](const char* text) {
    ShowStartupError(text);
    return false;
  };
  // Made first and destroyed last, so it spans all the other steps.
  stats::StatManager::create();
  SetNames(commandLineText);
  SetupInit(commandLineText);
  if (!InitCpuComponents()) return stop("Failed to init CPU Components");
  if (!InitOrnpCollections()) return stop("Failed to init ORNP collections");
  iconId_ = kGameIcon;
  if (!InitGameComponents()) return stop("Failed to init game components");
  gprj::createLogCommands();
  if (!gprj::initProjectCollections(*this)) return stop("Failed to init gprj collections");
  if (!InitGameApplication()) return stop("Failed to init game application");
  if (!gprj::initFileSystemDrives(*this, configFolder_, sizeof configFolder_)) return stop("Failed to init file system");
  if (!gprj::initConfigParams(*this)) return stop("Failed to init CONFIG_PARAMS");
  // GAME::get() is not null here, since InitGameApplication succeeded. GAME::Init reports its own
  // failures, so stop() is not used.
  return GAME::get()->Init();
}

void APPLICATION::Shutdown() {
  // Null when Init ended before InitGameApplication. It must run before CONFIG_PARAMS::destroy(),
  // because GAME::Shutdown takes the folder for the options file from there.
  if (GAME* game = GAME::get()) game->Shutdown();
  gprj::CONFIG_PARAMS::destroy();
  fs::System::Destroy();
  GAME::destroy();
  destroyGameLoader();
  gprj::destroyProjectCollections(*this);
  ShutdownGameComponents();
  DestroyOrnpCollections();
  gprj::destroyLogCommands();
  ShutdownCpuComponents();
  SetupRelease();
  stats::StatManager::destroy();
}

void APPLICATION::BeginRender() {
  // Tested before the lock is taken, so a held frame returns without waiting for it.
  if (renderHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  // Nothing is drawn, updated or presented without the render core.
  if (gfx::system::isRenderCoreReady()) gfx::beginFrame();
}

void APPLICATION::RenderAndPresent() {
  if (renderHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(renderLock());
  // Same test as in BeginRender, so that endFrame() pairs with beginFrame(); without the core the
  // base class does the step.
  if (gfx::system::isRenderCoreReady())
    gfx::endFrame();
  else
    gprj::APPLICATION::RenderAndPresent();
}

int RunApplication(APPLICATION& app) {
  bool ok = app.Init(vel::getCommandLineText());
  if (ok) app.Run();
  app.Shutdown();
  return ok ? 0 : 2;
}

}  // namespace orn
