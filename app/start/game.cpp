#include "app/start/game.h"

#include "app/game/gprj/config_file.h"
#include "app/game/gprj/config_params.h"
#include "app/game/gprj/language_io.h"
#include "app/game/gprj/loader.h"
#include "app/gprj/application.h"
#include "app/gprj/config_flags.h"
#include "app/orn/game_event_manager.h"
#include "app/ornp/hdl_app_init.h"
#include "app/start/framework.h"
#include "app/start/subsystems.h"
#include "app/start/system_classes.h"
#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "core/vel/output.h"
#include "core/vel/process_arguments.h"
#include "datacompile/startup.h"
#include "datamng/data_management.h"
#include "fs/archive/game_mounts.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "bindings/root.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/loading_allocator_map.h"
#include "game/loading/loading_screen.h"
#include "game/ports/script_start.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/display_offer.h"
#include "gfx/system/render_core.h"
#include "gfx/system/render_system.h"
#include "gfx/vfx/effects_holder_importer.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "input/inp/input_system.h"
#include "input/inp/key_seq_system.h"
#include "net/console_network/game/command_handler.h"
#include "net/console_network/game/game_server.h"
#include "net/file_drivers/http_client_driver.h"
#include "net/file_drivers/turbo_client_driver.h"
#include "platform/service/service.h"
#include "scene/loader_class.h"

namespace orn {

namespace {

constexpr char kLogChannel[] = "app";
constexpr std::uint32_t kRootDriverSlots = 128;
constexpr std::uint32_t kTurboBlockSize = 512u << 10;
constexpr std::int32_t kPresentEveryRetrace = 3;
constexpr char kMenuMap[] = "scenes/menu/menu.sbf";
constexpr char kLanguageOption[] = "DefaultLanguage";
constexpr float kShutdownStep = 1.0f;
constexpr std::uint8_t kLevelLoaderMode = 1;
// Steps of a drain at shutdown at most; each load or unload ends far sooner.
constexpr int kMaxDrainSteps = 10000;

constexpr const char* kLanguages[kLanguageCount] = {"english", "french", "spanish", "german", "italian", "russian"};

StepProbe gProbe = nullptr;

// The level restarts its scripts through this on its first update; the
// bindings, built above the level, fill the fresh state.
struct BindingsStart final : game::ports::ScriptStart {
  void shutdownScripts() override { luawrap::shutdownScripts(); }
  void initScripts(lua::vm::State* state) override { luawrap::initScripts(state); }
} gBindingsStart;

bool stop(const char* message) {
  gprj::reportInitError(0, message);
  return false;
}

// Said in developer mode, traced otherwise, so a test can follow the shutdown.
void shutdownStep(int step, const char* what) {
  vel::logSinkf(gprj::developerMode() ? vel::MSG_REPORT : vel::MSG_INFO, kLogChannel, "Shutdown step %d: %s", step,
                what);
}

const vel::COMMAND_LINE* commandLine() {
  vel::APPLICATION* app = vel::currentApplication();
  return app ? app->CommandLine() : nullptr;
}

const char* findValue(const char* option) {
  const vel::COMMAND_LINE* line = commandLine();
  return line ? line->FindNextArg(option) : nullptr;
}

bool hasOption(const char* option) {
  const vel::COMMAND_LINE* line = commandLine();
  return line && line->FindArg(option) >= 0;
}

const char* configFolder() {
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  return config ? config->GetIniFolder() : nullptr;
}

// A network root serves every script the game runs, so only a developer may
// name one, and then under the network drivers' rules (loopback unless
// "-netfs.lan", only the files of "-netfs.manifest"). Null when none is named
// or it cannot be made; every refusal is reported.
cstl::RefPtr<fs::async::Driver> networkRoot() {
  namespace net = fs::async::networking;
  const char* http = findValue("-httpAddr");
  const char* turbo = findValue("-turboAddr");
  if (!http && !turbo) return nullptr;
  if (!gprj::developerMode()) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel,
                  "%s is taken only in developer mode (-dev): the game's files come from the program folder",
                  http ? "-httpAddr" : "-turboAddr");
    return nullptr;
  }
  net::NetfsRules rules;
  rules.manifestPath = findValue("-netfs.manifest");
  rules.allowLan = hasOption("-netfs.lan");
  if (http) {
    cstl::RefPtr<fs::async::Driver> driver = net::createHttpClientDriver(
        kRootDriverSlots, http, findValue("-httpName"), findValue("-httpPath"), false, rules);
    if (driver) return driver;
  }
  if (turbo) {
    cstl::RefPtr<fs::async::Driver> driver =
        net::createTurboClientDriver(kRootDriverSlots, turbo, findValue("-turboPath"), kTurboBlockSize, false, rules);
    if (driver) return driver;
  }
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "The file server cannot serve the game: its files come from the program folder");
  return nullptr;
}

void mountRootDriver() {
  fs::async::MountTable* table = fs::async::MountTable::get();
  cstl::RefPtr<fs::async::Driver> driver = networkRoot();
  if (!driver) {
    vel::APPLICATION* app = vel::currentApplication();
    const char* folder = app && app->ProgramFolder() ? app->ProgramFolder() : ".";
    driver = fs::async::win32::createWin32PathDriver(kRootDriverSlots, folder, false);
  }
  // Without the root the scripts are missing, which is no failure.
  if (!table || !driver || !table->mount(driver, "/"))
    vel::kernelLog().Print(vel::MSG_ERROR, "The root of the game's files is not mounted");
}

void loadLanguage() {
  if (!gprj::LANGUAGE_IO::CreateDefTable(commandLine(), vel::currentApplication()->ProgramFolder())) return;
  vels::writeStringOption(nullptr, kLanguageOption, service::currentLanguage());
  // Without a language the texts stay their keys.
  if (!gprj::LANGUAGE_IO::loadLanguage())
    vel::kernelLog().Print(vel::MSG_WARNING, "No string table: the texts are their keys");
}

// The display singletons; only the batched HUD renderer is needed to go on.
// The loading screen shows from here on, its own thread drawing, until the
// first level's script hides it. The pictogram draws into the level's
// picture workspace: without a level it is not made.
bool createDisplaySingletons() {
  game::LoadingAllocatorMap::create();
  game::LoadingScreen::create();
  game::CommonDataLoader::create();
  vfx::EffectsHolderImporter::create();
  vfx::EffectsHolderManager::create();
  if (!game::startPictogram()) vel::kernelLog().Print(vel::MSG_ERROR, "No pictogram: the cars keep their own colours");
  return gfx::FastHUDRenderer::create() && gfx::FastHUDRenderer::get()->init();
}

// The subsystems between the ground they stand on and the ports that join
// them; their creation reports its own failures and goes on, a failing
// start of the ground or the ports ends the start-up.
bool createSubsystemsWithPorts(GAME& game) {
  if (!startSubsystemGround()) return false;
  game.CreateSubsystems();
  return startSubsystemPorts();
}

void requestFirstMap() {
  gprj::LOADER* loader = gprj::LOADER::Instance();
  if (gprj::developerMode()) {
    if (const char* map = findValue("-map")) gprj::requestStartMap(map);
  } else if (loader && loader->State() == gprj::LOADER::kIdle) {
    loader->RequestMap(kMenuMap, nullptr);
  }
}

void drainLoadingScreen() {
  game::LoadingScreen* screen = game::LoadingScreen::get();
  if (!screen) return;
  screen->unloadScreen();
  for (int i = 0; i < kMaxDrainSteps && screen->isProcessing(); ++i) screen->updateLoading(kShutdownStep);
  game::LoadingScreen::destroy();
}

void drainCommonData() {
  if (game::CommonDataLoader* loader = game::CommonDataLoader::get()) {
    loader->unloadAll();
    for (int i = 0; i < kMaxDrainSteps && loader->isProcessing(); ++i) loader->update(kShutdownStep);
  }
  game::CommonDataLoader::destroy();
  game::LoadingAllocatorMap::destroy();
}

}  // namespace

void setStepProbe(StepProbe probe) { gProbe = probe; }

bool stepMayRun(int step) { return !gProbe || gProbe(step); }

const char* languageName(int row) { return row >= 0 && row < static_cast<int>(kLanguageCount) ? kLanguages[row] : nullptr; }

int getLanguageIndex() {
  if (!gprj::LANGUAGE_IO::isCreated()) return 0;
  const char* current = gprj::LANGUAGE_IO::currentLanguageName();
  for (int row = 0; row < static_cast<int>(kLanguageCount); ++row)
    if (current && cstl::compareNoCase(current, kLanguages[row]) == 0) return row;
  return 0;
}

void mountTextures(int row) {
  if (!fs::async::gamearchive::mountTextureArchives(languageName(row)))
    vel::kernelLog().Print(vel::MSG_ERROR, "The textures are not mounted");
}

void mountLanguageTextures() { mountTextures(getLanguageIndex()); }

bool GAME::Init() {
  const char* folder = configFolder();
  // 1-4: the game service, the compiled data, the named data and the options file.
  service::init(folder);
  datacompile::startup(folder, vel::getArg(0));
  if (!stepMayRun(3) || !datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize))
    return stop("Failed to init data management");
  gprj::loadConfigFile(folder);
  // 5-8: the render system, its shaders and the immediate renderers.
  gfx::SystemStartupSettings::create();
  gfx::SystemStartupSettings* settings = gfx::SystemStartupSettings::get();
  if (settings) settings->presentInterval = kPresentEveryRetrace;
  // The resolution dialog, when a display can show it and the options ask for it.
  gfx::system::setDisplayChooser(&gfx::system::offerDisplayDialog);
  if (!stepMayRun(6) || !settings || !gfx::system::startup(*settings)) return stop("render system init failed");
  gfx::ShaderManager::get()->registerBuiltinShaders();
  gfx::PolyRenderer::create();
  gfx::LineRenderer::create();
  // 9-11: the tree and its archives, then the configuration script, which may name folders in it.
  mountRootDriver();
  if (!fs::async::gamearchive::mountGameArchives())
    vel::kernelLog().Print(vel::MSG_ERROR, "The game archives are not all mounted");
  gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  if (!stepMayRun(11) || !config->RunScript("/config.orn")) return stop("translate /config.orn failed");
  // 12-16: the language, the console network, the language's textures, the window.
  loadLanguage();
  con::game::initNetwork();
  if (!con::game::SystemHolder::create()) vel::kernelLog().Print(vel::MSG_ERROR, "No console-network commands");
  mountLanguageTextures();
  // Nothing makes a game server, so nothing listens; the answer is not needed.
  con::game::GameServerHolder::get();
  gprj::showMainWindow();
  // 17-19: input and the framework's system classes.
  if (!stepMayRun(17) || !inp::InputSystem::createDevices()) return stop("Failed to CreateInputDriver");
  if (!stepMayRun(18) || !inp::InputSystem::startDevices() || !inp::KeySeqSystem::create())
    return stop("Failed to InitializeInput");
  if (!stepMayRun(19) || !gprj::initSystemClasses()) return stop("Failed to init system classes");
  // 20-23: the subsystems, which report their own failures, the application-init handlers and the start scripts.
  game::ports::installScriptStart(&gBindingsStart);
  if (!createSubsystemsWithPorts(*this)) return false;
  ornp::HDL_APP_INIT_COLLECTION* apps = ornp::getAppInitCollection();
  if (!stepMayRun(21) || !apps || !apps->InitApp()) return stop("Failed in CallOnInitApp");
  if (!stepMayRun(22) || !config->RunScript("/autoexec.orn")) return stop("Failed to translate /autoexec.orn");
  if (config->IsDevMode()) config->RunScript("/debug.orn");
  // 24-27: the scene loaders, the display singletons and the first level.
  if (sbf2::LOADER_CLASS* loaders = sbf2::LOADER_CLASS::instance()) loaders->reset(kLevelLoaderMode);
  if (!stepMayRun(25) || !createDisplaySingletons()) return stop("Failed in FastHUDRenderer::init()");
  requestFirstMap();
  return true;
}

void GAME::Shutdown() {
  if (GameEventManager* hub = GameEventManager::get()) {
    shutdownStep(2, "the system is terminating");
    hub->onSystemTerminating();
    shutdownStep(3, "the options file");
    gprj::saveConfigFile(configFolder());
    shutdownStep(4, "the level");
    gprj::unloadLevelNow();
    shutdownStep(5, "the HUD renderer and the effect holders");
    gfx::FastHUDRenderer::destroy();
    vfx::EffectsHolderImporter::destroy();
    vfx::EffectsHolderManager::destroy();
    shutdownStep(6, "the loading screen");
    drainLoadingScreen();
    shutdownStep(7, "the common data and the loading allocator map");
    drainCommonData();
    shutdownStep(8, "the application-init handlers");
    if (ornp::HDL_APP_INIT_COLLECTION* apps = ornp::getAppInitCollection(); apps && apps->IsStarted())
      apps->ShutdownApp();
    shutdownStep(9, "the subsystems");
    stopSubsystemPorts();
    DestroySubsystems();
  }
  // Also when a failing ground start ended the start-up before the subsystems.
  stopSubsystemGround();
  game::ports::installScriptStart(nullptr);
  gfx::system::setDisplayChooser(nullptr);
  shutdownStep(10, "the system classes");
  gprj::releaseSystemClasses();
  shutdownStep(11, "input");
  inp::KeySeqSystem::destroy();
  inp::InputSystem::destroyDevices();
  shutdownStep(12, "the main window's visibility");
  gprj::hideMainWindow();
  shutdownStep(13, "the render core");
  gfx::system::shutdownRenderCore();
  shutdownStep(14, "the line and polygon renderers");
  gfx::LineRenderer::destroy();
  gfx::PolyRenderer::destroy();
  shutdownStep(15, "the render system");
  if (gfx::SystemStartupSettings::exists()) gfx::system::shutdown();
  gfx::SystemStartupSettings::destroy();
  shutdownStep(16, "the language");
  gprj::LANGUAGE_IO::destroyInstance();
  shutdownStep(17, "the console network");
  con::game::GameServerHolder::destroy();
  con::game::SystemHolder::destroy();
  con::game::shutdownNetwork();
  shutdownStep(18, "data management");
  datamng::shutdown();
  shutdownStep(19, "the compiled data");
  datacompile::shutdown();
  shutdownStep(20, "the game service");
  service::shutdown();
}

}  // namespace orn
