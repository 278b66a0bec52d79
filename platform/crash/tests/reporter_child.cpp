// A program with the error window installed: reporter first, as the game's
// main does, then the fault or the failure reports its first argument names,
// with dumps going to the folder its second argument names.
#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/crash/error_window.h"
#include "platform/crash/reporter.h"

namespace {

int* volatile gBadPointer = reinterpret_cast<int*>(0x10);
char* volatile gMarker = nullptr;

// The marker is made at run time, so only the heap holds it, never the program file.
void placeHeapMarker() {
  const char shifted[] = "WFM.IFBQ.NBSLFS.8418";
  gMarker = static_cast<char*>(std::malloc(sizeof shifted));
  for (std::size_t i = 0; i + 1 < sizeof shifted; ++i)
    gMarker[i] = shifted[i] == '.' ? '-' : static_cast<char>(shifted[i] - 1);
  gMarker[sizeof shifted - 1] = '\0';
}

[[gnu::noinline]] void faultInTheGame() { *gBadPointer = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (int rc = platform::crash::reporterMain(argc, argv); rc >= 0) return rc;
  if (argc < 3) return 2;
  HwErrorInstall();
  if (!HwErrorSetDumpFolder(argv[2])) return 2;
  const char* mode = argv[1];
  if (!std::strcmp(mode, "segv")) {
    placeHeapMarker();
    faultInTheGame();
  }
  if (!std::strcmp(mode, "module-segv")) {
    // A module loaded after start-up, as the game's drivers are.
    if (!dlopen("liblua5.1.so.0", RTLD_NOW)) return 4;
    faultInTheGame();
  }
  if (!std::strcmp(mode, "init")) {
    HwErrorReportInitFailure(0, "Failed to init file system");
    HwErrorReportInitFailure(7);
    HwErrorReportLoadFailure(3);
    std::printf("reports done\n");
  }
  if (!std::strcmp(mode, "init-segv")) {
    HwErrorReportInitFailure(0);
    faultInTheGame();
  }
  return 0;
}
