#include "platform/crash/error_window.h"

#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/cstl/strings.h"
#include "core/sys/format.h"
#include "platform/crash/exception_report.h"
#include "platform/crash/reporter.h"

// Everything a fault needs is prepared beforehand in static storage: nothing
// below allocates, and the forked copy that dumps runs only system calls.
namespace {

constexpr char kReportFileName[] = "crash_report.txt";
constexpr char kCorePatternFile[] = "/proc/sys/kernel/core_pattern";
// Dumps the user may ask for before choosing to close or continue.
constexpr int kMaxRounds = 16;
// Anonymous mappings a small dump can leave out; the rest stay in it.
constexpr std::size_t kMaxDroppedMappings = 8192;
// Smaller anonymous mappings stay in a small dump: the dynamic linker keeps its
// list of loaded modules in such, and a debugger cannot read the dump without it.
constexpr std::uintptr_t kKeptMappingSize = 64 * 1024;
// The copy's exit code when it cannot enter the dump folder.
constexpr int kNoDumpFolder = 3;
// coredump_filter: anonymous private memory (which also holds the written
// pages of private file mappings) and the ELF headers; or everything.
constexpr char kSmallDumpFilter[] = "0x11";
constexpr char kFullDumpFilter[] = "0x7f";

_HW_ERROR gWindowObject;
_HW_ERROR* gWindow = nullptr;
char gDumpFolder[PATH_MAX] = ".";
char gReportPath[PATH_MAX] = {};
char gReport[sys::kReportCapacity];
char gNote[1024];
char gCorePattern[256];
std::uintptr_t gPageSize = 4096;

struct Range {
  std::uintptr_t begin;
  std::uintptr_t end;
};
Range gDropped[kMaxDroppedMappings];
char gMaps[16384];

void writeText(int fd, const char* text) { platform::crash::writeFully(fd, text, std::strlen(text)); }

bool writeFile(const char* path, const char* text, int flags) {
  int fd = open(path, O_WRONLY | O_CLOEXEC | flags, 0600);
  if (fd < 0) return false;
  writeText(fd, text);
  return close(fd) == 0;
}

std::uintptr_t parseHex(const char*& p, const char* end) {
  std::uintptr_t v = 0;
  for (; p < end; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + static_cast<std::uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    else
      break;
  }
  return v;
}

const char* skipField(const char* p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  return p;
}

// One line of /proc/self/maps: "begin-end perms offset dev inode   path".
// The heap and large private anonymous mappings are dropped, unless they hold
// one of the kept stacks.
void considerMapping(const char* p, const char* end, std::uintptr_t keepA, std::uintptr_t keepB, std::size_t* count) {
  std::uintptr_t begin = parseHex(p, end);
  if (p >= end || *p != '-') return;
  ++p;
  std::uintptr_t finish = parseHex(p, end);
  p = skipField(p, end);
  if (end - p < 4 || p[3] != 'p') return;
  p = skipField(skipField(skipField(p, end), end), end);  // perms, offset, dev
  if (p >= end || *p != '0' || (p + 1 < end && p[1] != ' ' && p[1] != '\n')) return;  // a file's inode
  p = skipField(p, end);
  if (end - p >= 2 && p[0] == '[' && p[1] == 'v') return;  // vdso, vvar, vsyscall
  bool heap = end - p >= 6 && std::memcmp(p, "[heap]", 6) == 0;
  if (!heap && finish - begin <= kKeptMappingSize) return;
  bool kept = (keepA >= begin && keepA < finish) || (keepB >= begin && keepB < finish);
  if (kept || *count == kMaxDroppedMappings) return;
  gDropped[(*count)++] = Range{begin, finish};
}

// The pages from p to p + size go back into the dump.
void keepPages(const void* p, std::size_t size) {
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p) & ~(gPageSize - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p) + size;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DODUMP);
}

// A debugger finds the loaded modules through the dynamic linker's list. The
// entries of modules loaded after start-up (drivers, the unwinder a backtrace
// loads) and their names come from malloc, in the heap or a large mapping the
// small dump leaves out: their pages go back in.
void keepModuleList() {
  for (const link_map* m = _r_debug.r_map; m; m = m->l_next) {
    keepPages(m, sizeof *m);
    if (m->l_name) keepPages(m->l_name, std::strlen(m->l_name) + 1);
  }
}

// Marks the heap and the large private anonymous mappings but the two stacks MADV_DONTDUMP. The
// list is read whole first: marking may merge mappings under the reader.
void keepOnlyStacks(std::uintptr_t faultStack, std::uintptr_t handlerStack) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t count = 0;
  std::size_t held = 0;
  for (;;) {
    ssize_t r = read(fd, gMaps + held, sizeof gMaps - held);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    held += static_cast<std::size_t>(r);
    const char* line = gMaps;
    const char* end = gMaps + held;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(line, '\n', end - line))) != nullptr; line = nl + 1)
      considerMapping(line, nl, faultStack, handlerStack, &count);
    held = static_cast<std::size_t>(end - line);
    std::memmove(gMaps, line, held);
    if (held == sizeof gMaps) held = 0;  // no line is this long; drop it
  }
  close(fd);
  for (std::size_t i = 0; i < count; ++i)
    madvise(reinterpret_cast<void*>(gDropped[i].begin), gDropped[i].end - gDropped[i].begin, MADV_DONTDUMP);
  keepModuleList();
}

// The forked copy: its one thread stands where the fault's handler stood, so
// the dump's signal frame leads a debugger into the faulting code.
[[noreturn]] void dumpCopy(bool full, std::uintptr_t faultStack, std::uintptr_t handlerStack) {
  if (!full) keepOnlyStacks(faultStack, handlerStack);
  writeFile("/proc/self/coredump_filter", full ? kFullDumpFilter : kSmallDumpFilter, O_TRUNC);
  rlimit limit{};
  if (getrlimit(RLIMIT_CORE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CORE, &limit);
  }
  if (chdir(gDumpFolder) != 0) _exit(kNoDumpFolder);
  sys::endWithSignal(SIGABRT);
}

void readCorePattern() {
  gCorePattern[0] = '\0';
  int fd = open(kCorePatternFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = read(fd, gCorePattern, sizeof gCorePattern - 1);
  close(fd);
  if (n < 0) n = 0;
  gCorePattern[n] = '\0';
  if (char* nl = std::strchr(gCorePattern, '\n')) *nl = '\0';
}

// Where the copy's core went, as the note shown with the choices again.
void describeDump(const char* kind, int status) {
  readCorePattern();
  rlimit limit{};
  bool off = getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDumpFolder)
    sys::formatString(gNote, sizeof gNote, "%s: the dump folder %s could not be entered; no dump was made.", kind,
                      gDumpFolder);
  else if (gCorePattern[0] == '|')
    sys::formatString(gNote, sizeof gNote, "%s: the system hands core dumps to the program %s", kind, gCorePattern + 1);
  else if (WIFSIGNALED(status) && WCOREDUMP(status) && gCorePattern[0] == '/')
    sys::formatString(gNote, sizeof gNote, "%s written as %s", kind, gCorePattern);
  else if (WIFSIGNALED(status) && WCOREDUMP(status))
    sys::formatString(gNote, sizeof gNote, "%s written to the folder %s as %s", kind, gDumpFolder, gCorePattern);
  else if (off)
    sys::formatString(gNote, sizeof gNote, "%s: core dumps are off (hard limit 0); no dump was written.", kind);
  else
    sys::formatString(gNote, sizeof gNote, "%s: no dump was written (core_pattern %s, folder %s).", kind, gCorePattern,
                      gDumpFolder);
}

void makeDump(bool full, const void* context) {
  const char* kind = full ? "Full dump" : "Dump";
  volatile char here = 0;
  auto handlerStack = reinterpret_cast<std::uintptr_t>(&here);
  std::uintptr_t faultStack = context ? sys::contextStackPointer(context) : handlerStack;
  pid_t pid = _Fork();
  if (pid == 0) dumpCopy(full, faultStack, handlerStack);
  if (pid < 0) {
    sys::formatString(gNote, sizeof gNote, "%s: no copy of the process could be made; no dump was written.", kind);
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  describeDump(kind, status);
}

bool isWord(const char* answer, const char* word) { return std::strcmp(answer, word) == 0; }

}  // namespace

void _HW_ERROR::ReportFailure(const char* mode, int code, const char* message) {
  if (reported_.exchange(true)) return;
  char codeText[16];
  sys::formatString(codeText, sizeof codeText, "%i", code);
  gNote[0] = '\0';
  char answer[platform::crash::kReporterAnswerCapacity];
  for (int round = 0; round < kMaxRounds; ++round) {
    const char* args[] = {codeText, message ? message : "", gNote};
    if (!platform::crash::runReporter(mode, args, 3, answer, sizeof answer)) return;
    if (isWord(answer, "dump") || isWord(answer, "full"))
      makeDump(isWord(answer, "full"), nullptr);
    else
      return;
  }
}

void _HW_ERROR::ReportInitFailure(int code, const char* message) { ReportFailure("init", code, message); }

void _HW_ERROR::ReportLoadFailure(int code, const char* message) { ReportFailure("load", code, message); }

void _HW_ERROR::ReportException(const sys::ExceptionPointers* pointers) {
  if (reported_.exchange(true)) return;
  pointers_ = pointers;
  sys::buildExceptionReport(gReport, sizeof gReport, pointers_);
  if (!writeFile(gReportPath, gReport, O_CREAT | O_TRUNC)) writeText(STDERR_FILENO, gReport);
  // The alarm guards the writing of the report, not the user's reading of it.
  sys::cancelReportAlarm();
  gNote[0] = '\0';
  char answer[platform::crash::kReporterAnswerCapacity];
  for (int round = 0; round < kMaxRounds; ++round) {
    const char* args[] = {gReportPath, gNote};
    if (!platform::crash::runReporter("crash", args, 2, answer, sizeof answer)) {
      writeText(STDERR_FILENO, gReport);
      return;
    }
    if (isWord(answer, "dump") || isWord(answer, "full")) {
      makeDump(isWord(answer, "full"), pointers_->context);
      continue;
    }
    if (isWord(answer, "debugger")) continueWithDebugger_.store(true);
    return;
  }
}

sys::ExceptionFilter HwErrorInstall() {
  if (long page = sysconf(_SC_PAGESIZE); page > 0) gPageSize = static_cast<std::uintptr_t>(page);
  if (platform::crash::prepareReporter()) {
    if (gReportPath[0] == '\0') {
      char here[PATH_MAX];
      HwErrorSetDumpFolder(getcwd(here, sizeof here) ? here : ".");
    }
    gWindow = &gWindowObject;
  }
  return sys::setUnhandledExceptionFilter(HwErrorExceptionFilter);
}

bool HwErrorSetDumpFolder(const char* folder) {
  if (!folder || !*folder) return false;
  char report[PATH_MAX];
  if (sys::formatString(report, sizeof report, "%s/%s", folder, kReportFileName) < 0) return false;
  cstl::copyStringBounded(gDumpFolder, folder, sizeof gDumpFolder);
  cstl::copyStringBounded(gReportPath, report, sizeof gReportPath);
  return true;
}

const char* HwErrorDumpFolder() { return gDumpFolder; }

_HW_ERROR* HwErrorWindow() { return gWindow; }

void HwErrorExceptionFilter(const sys::ExceptionPointers* pointers) {
  if (!gWindow) _exit(1);
  gWindow->ReportException(pointers);
  if (gWindow->ContinueWithDebugger()) sys::endWithFaultSignal();
  _exit(1);
}

void HwErrorReportInitFailure(int code, const char* message) {
  if (gWindow) gWindow->ReportInitFailure(code, message);
}

void HwErrorReportLoadFailure(int code, const char* message) {
  if (gWindow) gWindow->ReportLoadFailure(code, message);
}
