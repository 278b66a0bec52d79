#include "core/thread/heavy_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace thread {

namespace {

long membarrier(int cmd) { return syscall(SYS_membarrier, cmd, 0u, 0); }

// The expedited form interrupts only the CPUs running this process, but the
// process must register for it once.
bool registerOnce() {
  long supported = membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

}  // namespace

bool heavyBarrierAvailable() {
  static const bool available = registerOnce();
  return available;
}

void heavyBarrier() { membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED); }

}  // namespace thread
