#pragma once

#include <thread>

namespace fs::async::detail {

// The thread that serves a driver's queue: named, at the highest priority the
// system grants (a refusal is not an error), joined exactly once.
class ReaderThread {
 public:
  ReaderThread() = default;
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;
  ~ReaderThread() { join(); }

  // False when the system could not make the thread.
  bool start(const char* name, void (*body)(void*), void* arg);
  void join();

 private:
  std::thread thread_;
};

}  // namespace fs::async::detail
