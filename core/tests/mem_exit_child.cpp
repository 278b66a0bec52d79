// Runs under the memory options its test passes and ends: the default pool's
// exit report is what the test reads. The last argument names what to do first.
#include <cstdio>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/mem/pools/debug_pool.h"

// Reachable from here, so that leak checkers leave them alone: the report is the point.
mem::PoolRef* volatile gHeld;
int* volatile gLeaked;

namespace {

[[gnu::noinline]] void leakOne() { gLeaked = new int[3]; }

mem::pools::DebugPool* findDebugPool() {
  for (mem::Pool* p = mem::systemDefaultPool(); p;) {
    if (p->getClassName() == mem::pools::DebugPool::kClassName) return static_cast<mem::pools::DebugPool*>(p);
    auto* w = p->asWrappingPool();
    p = w ? w->getWrappedPool().get() : nullptr;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[argc - 1] : "";
  if (std::strcmp(what, "hold") == 0) gHeld = new mem::PoolRef(mem::getSystemDefaultPool());
  if (std::strcmp(what, "leak") == 0) {
    gHeld = new mem::PoolRef(mem::getSystemDefaultPool());
    leakOne();
  }
  if (std::strcmp(what, "break") == 0) {
    mem::pools::DebugPool* debug = findDebugPool();
    std::printf("break number %u\n", debug ? debug->breakNumber() : 0u);
    std::fflush(stdout);  // before the exit reports, which go to standard error
  }
  return 0;
}
