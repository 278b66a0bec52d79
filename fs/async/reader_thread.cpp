#include "fs/async/reader_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace fs::async::detail {

namespace {

// The kernel keeps 15 characters of a thread's name.
constexpr std::size_t kSystemNameLength = 15;
constexpr int kTimeCriticalNice = -20;

}  // namespace

bool ReaderThread::start(const char* name, void (*body)(void*), void* arg) {
  try {
    thread_ = std::thread([body, arg] {
      // Per thread on Linux; without the privilege the thread keeps the normal priority.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kTimeCriticalNice);
      body(arg);
    });
  } catch (const std::system_error&) {
    return false;
  }
  char shortName[kSystemNameLength + 1] = {};
  std::strncpy(shortName, name, kSystemNameLength);
  pthread_setname_np(thread_.native_handle(), shortName);
  return true;
}

void ReaderThread::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace fs::async::detail
