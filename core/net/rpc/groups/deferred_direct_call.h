#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/net/rpc/group.h"
#include "core/thread/semaphore.h"

namespace net::rpc::groups {

// A group whose calls are copied into a buffer, from any thread, and run later
// on the thread that drains it, oldest first. The buffer fills from the start
// and starts again at offset 0 once a drain has run everything in it.
class DeferredDirectCall : public Group {
 public:
  // Before the call bytes: link, length, member id, method index (u32 each).
  static constexpr std::uint32_t kRecordHeaderSize = 16;

  // The buffer stays the caller's and must outlive the group.
  DeferredDirectCall(std::uint32_t slotCount, void* buffer, std::uint32_t bufferSize);

  void beginCall(const Method& method, PacketWriter& writer, void* context) override;
  // Queues the call. When the buffer is full: on the thread that drains the
  // group, drains it first; inside one of its own drains, refuses the call;
  // elsewhere waits for the next drain, without holding the manager's lock.
  // A call that could never fit is refused at once.
  bool deliver(const Method& method, PacketWriter& writer, void* context) override;

  // Runs every queued call, and those they queue, on this thread; does nothing
  // while a drain runs already.
  void dispatchPending();
  // Waits until a call is queued, up to `ms` milliseconds; true when one is.
  // For a thread that drains the group in a loop of its own.
  bool waitForCalls(std::uint32_t ms);
  // Drops every queued call unrun and starts the buffer again at offset 0;
  // writers waiting for room go on. Only once no thread is inside a push
  // (an owner tearing down after its writers have stopped); false while a
  // drain runs, which then keeps the calls.
  bool reset();

  std::uint32_t fillOffset() const { return fill_.load(std::memory_order_acquire); }
  std::uint32_t bufferSize() const { return size_; }
  // Writers waiting for the next drain to make room.
  std::uint32_t waitingWriters() const { return waiting_.load(std::memory_order_acquire); }

 private:
  bool reserve(std::uint32_t size, std::uint32_t& offset);
  void writeRecord(std::uint32_t offset, const Method& method, const std::uint8_t* bytes, std::uint32_t n);
  bool deliverWhenFull(const Method& method, const std::uint8_t* bytes, std::uint32_t n);
  bool drain();
  bool drainEndsSoon(std::uint32_t drains) const;
  bool pushedSoon() const;
  void letWritersRun() const;
  bool drainingOnThisThread() const;
  void waitForPush();
  void announcePush(std::uint64_t head);
  void wakeSleepers();
  std::uint32_t runList(std::uint32_t list);
  std::uint32_t runRecord(const std::uint8_t* record);

  // The head word: the offset + 1 of the record pushed last (0 none) in the
  // low half, and this bit while the drainer sleeps on the record semaphore
  // for a writer that has reserved space but not pushed yet. The push that
  // clears the bit releases the semaphore, so a push costs the semaphore
  // nothing unless the drainer waits for it.
  static constexpr std::uint64_t kDrainerWaits = std::uint64_t{1} << 32;

  std::uint8_t* buffer_;
  std::uint32_t size_;
  // The two words every push swaps lie on lines of their own, away from what
  // the drainer writes: pushes on other threads can swap one while this one
  // swaps the other.
  alignas(64) std::atomic<std::uint32_t> fill_{0};
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint32_t> draining_{0};
  std::atomic<std::thread::id> owner_{};  // the thread that drained last
  thread::Semaphore pushed_;
  // Moves on after every drain. A writer that finds no room waits for it to
  // move from the value it read before looking, so a drain that ends between
  // its look and its wait still wakes it, however many writers wait.
  std::atomic<std::uint32_t> drains_{0};
  std::atomic<std::uint32_t> waiting_{0};
  // Threads in waitForCalls. A push looks at the count only; it takes the
  // lock and wakes them only while there are any.
  std::atomic<std::uint32_t> sleepers_{0};
  std::mutex sleepMutex_;
  std::condition_variable queued_;
};

}  // namespace net::rpc::groups
