#pragma once

#include <atomic>
#include <cstdint>

#include "core/mem/pool.h"
#include "core/thread/semaphore.h"

namespace remop {

class ReplyReader;

// A two-way call waiting for its reply. Made by the session in its pool and
// freed by the caller once `semaphore` let it through: the session never
// touches the record after that release.
struct PendingCall {
  static constexpr std::int32_t kOutstanding = -1;

  explicit PendingCall(std::int32_t requestId) : requestId(requestId) {}

  // Blocks without a time-out; the session releases every waiter when it closes.
  void wait() { semaphore.wait(); }
  // Sets the final status, then lets the waiter through.
  void finish(std::int32_t final) {
    status.store(final, std::memory_order_release);
    semaphore.release();
  }
  // Returns the record to the pool it was made in.
  static void destroy(PendingCall* call, const mem::PoolRef& pool);

  // kOutstanding, then 0 for success or the failure: the reply's status, the
  // reader's result, or 3 when the session closed.
  std::atomic<std::int32_t> status{kOutstanding};
  std::int32_t requestId;
  ReplyReader* replyReader = nullptr;
  // A call finished by its reply or by a close can also be finished by the
  // close that follows its registration, hence a maximum of 2.
  thread::Semaphore semaphore{2, 0};
};

}  // namespace remop
