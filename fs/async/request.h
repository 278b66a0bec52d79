#pragma once

#include <atomic>
#include <cstdint>

namespace fs::async {

class Driver;
class File;
class Handler;

// One request slot of a driver. Its state moves only by compare-and-exchange,
// so a slot is never taken twice; the other fields belong to whoever the
// state names: the filler in kFilling, the serving worker in kRunning.
class Request {
 public:
  enum State : std::uint32_t {
    kFree = 1,
    kFilling = 2,
    kQueued = 3,
    kRunning = 4,
    kDone = 5,
    kFailed = 6  // failed or cancelled
  };

  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Fills the claimed slot, tells the handler, then queues it.
  void start(File* file, std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler, void* userData);
  void setProgress(std::uint32_t bytesDone);
  void complete();
  // Ends the request in kFailed.
  void cancel();
  // Hands the request back to its file; the slot is free afterwards.
  void release();

  bool tryClaim() { return transition(kFree, kFilling); }
  bool tryStart() { return transition(kQueued, kRunning); }
  bool tryFree(State expected) { return transition(expected, kFree); }
  // Queues a request that is still queued again with new values and wakes its
  // driver; false when the file refuses the read or the request has moved on.
  bool requeue(std::uint32_t offset, std::uint32_t size, void* buffer, Handler* handler, void* userData);

  State state() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
  void* userData() const { return userData_; }
  Driver* driver() const { return driver_; }
  File* file() const { return file_; }
  std::uint32_t offset() const { return offset_; }
  std::uint32_t size() const { return size_; }
  void* buffer() const { return buffer_; }
  Handler* handler() const { return handler_; }
  std::uint32_t bytesDone() const { return bytesDone_.load(std::memory_order_relaxed); }

 private:
  bool transition(State from, State to) {
    std::uint32_t expected = from;
    return state_.compare_exchange_strong(expected, to, std::memory_order_acq_rel, std::memory_order_acquire);
  }
  // Ends the request: the handler's call comes after the state, with the
  // values read before it, because the owner may reuse the slot at once.
  void finish(State state, bool completed);

  void* userData_ = nullptr;
  std::atomic<std::uint32_t> state_{kFree};
  Driver* driver_ = nullptr;
  File* file_ = nullptr;
  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
  void* buffer_ = nullptr;
  Handler* handler_ = nullptr;
  std::atomic<std::uint32_t> bytesDone_{0};
};

}  // namespace fs::async
