/*
 * Brings the application's kernel layer up and down and reports its fatal errors. SetupInit
 * creates the options registry, the command line and the program folder, and SetupRelease gives
 * them back, after which SetupInit may run again. Constructors register the newest object in
 * process-wide pointers through which the rest of the program finds it. Failed assertions are
 * handed to a dialog that is built on first use.
 */
#include "app/vel/application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "app/vel/assert_dialog.h"
#include "app/vel/application_instance.h"
#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/sys/identity.h"
#include "core/vel/path.h"
#include "core/vel/process_arguments.h"
#include "platform/window/window.h"

namespace vel {

namespace {

APPLICATION_BASE* gBase = nullptr;

// The process's own arguments are taken as they came, never re-split from a
// joined text: a path with blanks or quotes must stay one argument.
void fillFromProcessArguments(COMMAND_LINE& line) {
  // The pointer table is only needed for the call: SetArgs copies the strings themselves, so the
  // table can be freed right after it. The n + 1 slots keep the request above zero when there are
  // no arguments.
  std::uint32_t n = vel::getArgCount();
  auto* table = static_cast<const char**>(mem::allocateArray(mem::arrayBytes(n + 1, sizeof(char*)), mem::kPool,
                                                             mem::ownCodeAddress(), mem::getSystemDefaultPool()));
  if (!table) return;
  for (std::uint32_t i = 0; i < n; ++i) table[i] = vel::getArg(i);
  line.SetArgs(static_cast<int>(n), table, 0);
  mem::systemDefaultPool()->free(table, mem::ownCodeAddress(), mem::kKindArray);
}

}  // namespace

APPLICATION* gApplication = nullptr;

APPLICATION_BASE* currentApplicationBase() { return gBase; }
APPLICATION* currentApplication() { return gApplication; }

APPLICATION_BASE::APPLICATION_BASE() { gBase = this; }

APPLICATION_BASE::~APPLICATION_BASE() {
  // A newer object may have taken the pointer over; only the one still registered may clear it.
  if (gBase == this) gBase = nullptr;
}

void APPLICATION_BASE::ReportFatalError(const char* text) { logSinkf(MSG_FATAL, nullptr, "Fatal error: %s\n", text); }

void APPLICATION_BASE::Exit(int code) { std::exit(code); }

APPLICATION::APPLICATION() { gApplication = this; }

APPLICATION::~APPLICATION() {
  if (assertDialog_) mem::deleteFromPool(assertDialog_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  if (gApplication == this) gApplication = nullptr;
}

// Several threads can fail an assertion at once, so creation is serialised and they share one
// dialog. After a failed allocation the pointer stays null and the next call tries again.
AssertDialog* APPLICATION::AssertDialogOnFirstUse() {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  if (!assertDialog_) {
    void* block = mem::allocate(sizeof(AssertDialog), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(),
                                alignof(AssertDialog));
    if (block) assertDialog_ = new (block) AssertDialog;
  }
  return assertDialog_;
}

bool APPLICATION::OnAssert(int level, const char* file, int line, const char* text1, const char* text2) {
  AssertDialog* dialog = AssertDialogOnFirstUse();
  // Without a dialog the assertion counts as one that could not be shown.
  return dialog ? dialog->OnAssert(level, file, line, text1, text2) : true;
}

void APPLICATION::ShowAssertList() {
  if (AssertDialog* dialog = AssertDialogOnFirstUse()) dialog->ShowList();
}

// The message is built in a fixed buffer on the stack, without the memory pool, which may be what
// failed; snprintf cuts longer texts and still terminates them.
void APPLICATION::ReportFatalError(const char* text) {
  char message[4096];
  const char* module = sys::getModulePath();
  std::snprintf(message, sizeof message, "Application run time error:\nModule information: %s\nError message: [%s]",
                module && *module ? module : "<unknown module>", text);
  platform::window::showMessageBox("", message, true);
}

void APPLICATION::Exit(int code) {
  // _exit skips atexit handlers, static destructors and the flushing of stdio, so open streams are
  // flushed by hand first.
  std::fflush(nullptr);
  _exit(code);
}

char* APPLICATION::GetModuleDirectory() {
  const char* module = sys::getModulePath();
  // Only an absolute path is accepted, since the folder of a relative one would depend on the
  // current directory.
  if (!module || module[0] != '/') return nullptr;
  // The count includes the terminator, so the memcpy below brings it along.
  std::size_t n = std::strlen(module) + 1;
  auto* folder = static_cast<char*>(
      mem::allocateArray(n, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16));
  if (!folder) return nullptr;
  std::memcpy(folder, module, n);
  vel::path::cutLastComponent(folder);
  return folder;
}

void APPLICATION::SetupInit(const char* commandLineText) {
  // A second call without SetupRelease in between does nothing, so it cannot leak the first
  // command line and folder.
  if (setupDone_) return;
  setupDone_ = true;
  // Both steps are tried before anything is reported; if both fail, the message names the later
  // one, CmdLine.
  const char* failed = nullptr;
  if (!vels::createRegistry()) failed = "SetupInit";
  void* block = mem::allocate(sizeof(COMMAND_LINE), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool());
  commandLine_ = block ? new (block) COMMAND_LINE(' ', '"') : nullptr;
  if (!commandLine_) failed = "CmdLine";
  if (failed) {
    char text[256];
    std::snprintf(text, sizeof text, "VEL Kernel: %s():  failed", failed);
    ReportFatalError(text);
    Exit(1);
  }
  // Compares addresses, not contents: only the process's own command-line text takes the argument
  // route, and an equal text stored elsewhere is parsed.
  if (commandLineText == vel::getCommandLineText())
    fillFromProcessArguments(*commandLine_);
  else
    commandLine_->Parse(commandLineText, ' ', '"');
  programFolder_ = GetModuleDirectory();
  if (programFolder_) vel::path::removeTrailingSeparator(programFolder_);
}

void APPLICATION::SetupRelease() {
  if (programFolder_) {
    // The folder came from allocateArray, so it goes back as an array block, unlike the command
    // line, which is a single object with a destructor.
    mem::systemDefaultPool()->free(programFolder_, mem::ownCodeAddress(), mem::kKindArray);
    programFolder_ = nullptr;
  }
  mem::deleteFromPool(commandLine_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  commandLine_ = nullptr;
  vels::destroyRegistry();
  // Reopens SetupInit, which would otherwise return at once.
  setupDone_ = false;
}

}  // namespace vel
