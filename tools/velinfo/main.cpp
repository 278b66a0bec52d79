// Prints what this machine and build are, as the engine sees them.
#include <cstdio>

#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"

int main() {
  std::printf("platform: %s\n", sys::getPlatformName());
  std::printf("computer: %s\n", sys::getComputerName());
  std::printf("user:     %s\n", sys::getUserName());
  std::printf("module:   %s\n", sys::getModulePath());
  std::printf("build:    %s\n", sys::getBuildId());
  std::printf("command:  %s\n", vel::getCommandLineText());
  return 0;
}
