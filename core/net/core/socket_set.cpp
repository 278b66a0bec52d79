#include "core/net/core/socket_set.h"

#include <poll.h>

namespace net::core::sockets {

void SocketSet::add(Socket s, void* userData) {
  if (count_ >= kCapacity) return;
  sockets_[count_] = s;
  userData_[count_] = userData;
  ++count_;
}

std::uint32_t SocketSet::remove(Socket s) {
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (sockets_[i] != s) continue;
    --count_;
    sockets_[i] = sockets_[count_];
    userData_[i] = userData_[count_];
    return i;
  }
  return count_;
}

std::uint32_t SocketSet::waitReadable(std::uint32_t milliseconds, void** out) const {
  pollfd polled[kCapacity];
  for (std::uint32_t i = 0; i < count_; ++i) polled[i] = {sockets_[i], POLLIN, 0};
  int timeout = milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds);
  if (poll(polled, count_, timeout) <= 0) return 0;
  std::uint32_t readable = 0;
  for (std::uint32_t i = 0; i < count_; ++i) {
    // A closed socket is an error of the whole wait, as select reports it.
    if (polled[i].revents & POLLNVAL) return 0;
    // A hang-up or an error is readable too: the next receive answers it.
    if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) out[readable++] = userData_[i];
  }
  return readable;
}

}  // namespace net::core::sockets
