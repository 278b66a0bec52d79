#include "core/thread/thread_settings.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace thread {

namespace detail {

namespace {
constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;
}  // namespace

int niceForPriority(std::int32_t priority) {
  if (priority >= -kNiceMin) return kNiceMin;
  if (priority <= -kNiceMax) return kNiceMax;
  return -priority;
}

std::int32_t priorityForNice(int nice) { return -nice; }

}  // namespace detail

Priority Priority::current() {
  // getpriority answers -1 both as a value and as a failure.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (nice == -1 && errno != 0) return Priority(0);
  return Priority(detail::priorityForNice(nice));
}

}  // namespace thread
