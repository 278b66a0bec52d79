#pragma once

namespace net::core::detail {

// A descriptor that turns readable, for good, once signalled: put beside a
// socket in a poll, it ends the wait of a thread its owner is shutting down.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void signal();

 private:
  int fd_;
};

}  // namespace net::core::detail
