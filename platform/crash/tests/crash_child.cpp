// Faults on purpose in the way its first argument names, with the crash
// handling its second argument names ("simple" or "full").
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/thread/thread_object.h"
#include "platform/crash/exception_filter.h"

namespace {

volatile int gZero = 0;
int* volatile gBadPointer = reinterpret_cast<int*>(0x10);

[[gnu::noinline]] void writeFault() { *gBadPointer = 1; }
[[gnu::noinline]] int readFault() { return *gBadPointer; }
[[gnu::noinline]] int divideFault() { return 10 / gZero; }
[[gnu::noinline]] void trapFault() { __builtin_trap(); }
[[gnu::noinline]] void breakpointFault() { std::raise(SIGTRAP); }
// Recursion with no way out, through a pointer the compiler cannot see through.
int (*volatile gRecurse)(int);
[[gnu::noinline]] int recurseFault(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return gRecurse(depth + 1) + pad[0];
}
[[gnu::noinline]] void throwFault() { throw std::runtime_error("nobody catches this"); }

// A thread of the system's own whose stack runs out.
class OverflowingThread : public thread::ThreadObject {
 public:
  OverflowingThread()
      : ThreadObject(thread::ThreadSettings{thread::Priority::current(), thread::StackSize(256 * 1024)}, "overflow") {}
  ~OverflowingThread() override { join(); }

 protected:
  void run() override { recurseFault(0); }
};

// Another process sends the fault's signal; nothing here faults.
[[gnu::noinline]] int sentFault() {
  pid_t parent = getpid();
  if (fork() == 0) {
    kill(parent, SIGSEGV);
    _exit(0);
  }
  sleep(10);  // the signal ends the wait long before
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (std::strcmp(argv[2], "simple") == 0)
    sys::installSimpleExceptionFilter();
  else
    sys::setUnhandledExceptionFilter(sys::reportingExceptionFilter);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const char* mode = argv[1];
  if (!std::strcmp(mode, "write")) writeFault();
  if (!std::strcmp(mode, "read")) return readFault();
  if (!std::strcmp(mode, "divide")) return divideFault();
  if (!std::strcmp(mode, "trap")) trapFault();
  if (!std::strcmp(mode, "breakpoint")) breakpointFault();
  gRecurse = recurseFault;
  if (!std::strcmp(mode, "overflow")) return recurseFault(0);
  if (!std::strcmp(mode, "throw")) throwFault();
  if (!std::strcmp(mode, "thread-overflow")) {
    OverflowingThread t;
    t.start();
    t.join();
  }
  if (!std::strcmp(mode, "sent")) return sentFault();
  return 0;
}
