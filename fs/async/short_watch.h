#pragma once

#include <chrono>

#include "core/thread/semaphore.h"

namespace fs::async {

// Takes a count of `s` if one comes within a few microseconds, looking without
// sleeping. A read from the page cache ends well within that, so the two
// thread hand-offs of a synchronous read cost no wake-up from sleep; a longer
// wait falls back to the semaphore's own.
inline bool watchShortly(thread::Semaphore& s) {
  constexpr auto kWatch = std::chrono::microseconds(30);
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
