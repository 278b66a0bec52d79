#include "app/gprj/application.h"

#include <cstdio>

#include "app/gprj/wnd_message_trap.h"
#include "core/mem/allocation.h"
#include "platform/crash/exception_filter.h"
#include "platform/window/window.h"

namespace gprj {

namespace {
APPLICATION* gProject = nullptr;
}

APPLICATION* currentProject() { return gProject; }

APPLICATION::APPLICATION() { gProject = this; }

APPLICATION::~APPLICATION() {
  if (gProject == this) gProject = nullptr;
}

bool APPLICATION::InitCpuComponents() {
  vel::COMMAND_LINE* cmd = CommandLine();
  if (cmd && cmd->FindArg("-no_exception_handler") >= 0) {
    crash_ = kCrashNone;
  } else if (cmd && cmd->FindArg("-simple_exception_handler") >= 0) {
    sys::installSimpleExceptionFilter();
    crash_ = kCrashSimple;
  } else {
    // Until the error window exists, the full handler writes the report and ends the process.
    sys::setUnhandledExceptionFilter(sys::reportingExceptionFilter);
    crash_ = kCrashFull;
  }
  return true;
}

void APPLICATION::ShutdownCpuComponents() {
  if (crash_ != kCrashNone) sys::removeExceptionFilter();
  crash_ = kCrashNone;
}

bool APPLICATION::CreateMainWindow() {
  if (!platform::window::createMainWindow("Zendrik Games", kMainWindowWidth, kMainWindowHeight)) return false;
  SetMainWindow(platform::window::mainWindow());
  return true;
}

bool APPLICATION::InitGameComponents() {
  if (!CreateMainWindow()) return false;
  void* block = mem::allocate(sizeof(_WND_MESSAGE_TRAP), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool());
  trap_ = block ? new (block) _WND_MESSAGE_TRAP : nullptr;
  return true;
}

void APPLICATION::ShutdownGameComponents() {
  SetMainWindow(0);
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
  if (trap_) {
    mem::deleteFromPool(trap_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
    trap_ = nullptr;
  }
}

void APPLICATION::ShowStartupError(const char* text) {
  char message[512];
  std::snprintf(message, sizeof message, "Can't start application: Runtime error: [%s].\n", text);
  platform::window::showMessageBox("Zendrik Studio", message, true);
}

}  // namespace gprj
