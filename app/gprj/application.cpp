/*
 * Sets up and takes down the project's crash handling and main window, and reports start-up
 * failures. The chosen crash mode is kept because both the shutdown and the error display depend
 * on it. Window creation comes before the message trap, and a failure there ends the step. The
 * free functions reach the current application through a global pointer set by its constructor.
 */
#include "app/gprj/application.h"

#include <cstdio>
#include <cstdlib>

#include "app/gprj/wnd_message_trap.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "platform/crash/error_window.h"
#include "platform/crash/exception_filter.h"
#include "platform/window/window.h"

namespace gprj {

namespace {
APPLICATION* gProject = nullptr;
constexpr char kLogChannel[] = "app";
}

APPLICATION* currentProject() { return gProject; }

APPLICATION::APPLICATION() { gProject = this; }

APPLICATION::~APPLICATION() {
  // The pointer is cleared only while it still names this object, so a newer instance stays
  // registered.
  if (gProject == this) gProject = nullptr;
}

bool APPLICATION::InitCpuComponents() {
  vel::COMMAND_LINE* cmd = CommandLine();
  // FindArg gives a position, so 0 or more means present. With both switches on the line, this one
  // wins.
  if (cmd && cmd->FindArg("-no_exception_handler") >= 0) {
    crash_ = kCrashNone;
  } else if (cmd && cmd->FindArg("-simple_exception_handler") >= 0) {
    sys::installSimpleExceptionFilter();
    crash_ = kCrashSimple;
  } else {
    // The filter that was active before is kept so that shutdown can put it back.
    previousFilter_ = HwErrorInstall();
    crash_ = kCrashFull;
  }
  return true;
}

void APPLICATION::ShutdownCpuComponents() {
  if (crash_ == kCrashFull)
    sys::setUnhandledExceptionFilter(previousFilter_);
  else if (crash_ == kCrashSimple)
    sys::removeExceptionFilter();
  previousFilter_ = nullptr;
  // Resetting the mode makes a second shutdown leave the filters alone.
  crash_ = kCrashNone;
}

void reportInitError(int code, const char* message) {
  // Without the error window (or before it shows) the log still says which step failed.
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%i (Initialization failed): %s", code, message ? message : "");
  HwErrorReportInitFailure(code, message);
  if (APPLICATION* app = currentProject()) app->SetQuit();
}

bool showMainWindow() {
  namespace window = platform::window;
  window::setMainWindowTitle(kShownWindowTitle);
  vel::APPLICATION* app = vel::currentApplication();
  const vel::COMMAND_LINE* line = app ? app->CommandLine() : nullptr;
  // Without a command line the window is shown; the title is set even when it stays hidden.
  if (!line || line->FindArg(kNoWindowArg) < 0) window::showMainWindow(true);
  return true;
}

void hideMainWindow() { platform::window::showMainWindow(false); }

bool APPLICATION::CreateMainWindow() {
  namespace window = platform::window;
  if (!window::createMainWindow("Zendrik Games", kMainWindowWidth, kMainWindowHeight)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "The main window cannot be created: %s", window::errorText());
    return false;
  }
  const char* driver = window::videoDriverName();
  vel::logSinkf(vel::MSG_REPORT, kLogChannel, "The main window uses the \"%s\" video driver", driver);
  // SDL falls back to a driver that draws off screen when the display named cannot be reached.
  const char* display = std::getenv("DISPLAY");
  if (!display) display = std::getenv("WAYLAND_DISPLAY");
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // An empty driver variable counts as unset. The warning is for a display that was named while
  // nobody asked for a particular driver.
  if (display && (!asked || !*asked) && window::isHeadlessVideo())
    vel::logSinkf(vel::MSG_WARNING, kLogChannel, "No window is shown: display \"%s\" cannot be reached, so the "
                  "\"%s\" video driver draws off screen", display, driver);
  SetMainWindow(window::mainWindow());
  return true;
}

bool APPLICATION::InitGameComponents() {
  if (!CreateMainWindow()) return false;
  void* block = mem::allocate(sizeof(_WND_MESSAGE_TRAP), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool());
  // If the allocation fails the trap stays null and the step still succeeds. The trap is built in
  // pool memory, so shutdown returns it to the pool instead of using plain delete.
  trap_ = block ? new (block) _WND_MESSAGE_TRAP : nullptr;
  return true;
}

void APPLICATION::ShutdownGameComponents() {
  // The stored handle is cleared before the window is destroyed, so the application does not keep
  // one to a dead window.
  SetMainWindow(0);
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
  if (trap_) {
    mem::deleteFromPool(trap_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
    trap_ = nullptr;
  }
}

void APPLICATION::ShowStartupError(const char* text) {
  // snprintf cuts a longer text to fit and still ends it with a zero.
  char message[512];
  std::snprintf(message, sizeof message, "Can't start application: Runtime error: [%s].\n", text);
  // The error window reports from a process of its own, so a broken start-up cannot hang it.
  if (crash_ == kCrashFull && HwErrorWindow())
    reportInitError(0, message);
  else
    platform::window::showMessageBox("Zendrik Studio", message, true);
}

}  // namespace gprj
