#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>

#include "core/thread/semaphore.h"

namespace fs::async {

// The processor a thread last noted itself on. Watching for that thread from
// the same processor is no use: it cannot run while the watcher does, and a
// watcher of higher priority keeps it off until the watch runs out.
class CpuNote {
 public:
  // Written only on a move: the note shares its line with what the other thread reads.
  void note() {
    int cpu = sched_getcpu();
    if (cpu_.load(std::memory_order_relaxed) != cpu) cpu_.store(cpu, std::memory_order_relaxed);
  }
  bool onThisCpu() const {
    int here = sched_getcpu();
    return here >= 0 && cpu_.load(std::memory_order_relaxed) == here;
  }

 private:
  std::atomic<int> cpu_{-1};
};

// Takes a count of `s` if one comes within a short while, looking without
// sleeping. A read from the page cache ends well within that, so the two
// thread hand-offs of a synchronous read cost no wake-up from sleep; a longer
// wait falls back to the semaphore's own. On a busy machine a sleeper takes
// tens of microseconds to run again, and once one side of back-to-back reads
// sleeps the other's watch runs out too: the watch outlasts such a wake-up.
// It ends early once the thread awaited is seen on the watcher's processor.
inline bool watchShortly(thread::Semaphore& s, const CpuNote& awaited) {
  constexpr auto kWatch = std::chrono::microseconds(200);
  auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    if (s.tryWait()) return true;
    if (awaited.onThisCpu()) return false;
    for (int i = 0; i < 32; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace fs::async
