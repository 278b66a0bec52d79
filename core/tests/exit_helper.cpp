// Runs a component scenario and exits, so that a test can read what the
// static exit prints. Usage: core_exit_helper live|clean [process arguments...]
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/crt/example_components.h"
#include "core/timer/clock.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  std::printf("ticksPerSecond %" PRIu64 "\n", timer::getTicksPerSecond());
  if (std::strcmp(argv[1], "live") == 0) {
    auto* sentinel = crt::detail::NoOperationSentinel::acquire();
    std::printf("instance 0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(sentinel));
  } else if (std::strcmp(argv[1], "clean") == 0) {
    crt::detail::NoOperationSentinel::acquire();
    crt::detail::NoOperationSentinel::release();
  } else {
    return 1;
  }
  std::fflush(stdout);
  return 0;
}
