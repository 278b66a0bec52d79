#include "net/core/detail/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace net::core::detail {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::signal() {
  std::uint64_t one = 1;
  // Only a counter at its maximum refuses, and that one is readable already.
  [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
}

}  // namespace net::core::detail
