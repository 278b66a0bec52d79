#pragma once

#include <chrono>

#include "core/thread/semaphore.h"

namespace fs::async {

// Takes a count of `s` if one comes within a short while, looking without
// sleeping. A read from the page cache ends well within that, so the two
// thread hand-offs of a synchronous read cost no wake-up from sleep; a longer
// wait falls back to the semaphore's own. On a busy machine a sleeper takes
// tens of microseconds to run again, and once one side of back-to-back reads
// sleeps the other's watch runs out too: the watch outlasts such a wake-up.
inline bool watchShortly(thread::Semaphore& s) {
  constexpr auto kWatch = std::chrono::microseconds(200);
  auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    if (s.tryWait()) return true;
    for (int i = 0; i < 32; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace fs::async
