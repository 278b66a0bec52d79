#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/core/detail/generic_lightweight.h"

namespace net::core::drivers {

// Moves the delivery of received packets to the thread that polls: packets of
// the inner link are copied into a queue and handed to this link's
// processors, in arrival order, by the next poll. Only one thread delivers at
// a time; a poll from inside a delivery returns at once.
class LightweightSyncRcv : public detail::GenericLightweight {
 public:
  static constexpr char kQueuePoolName[] = "sys-net-drivers-LightweightSyncRcv";

  // Null when the inner link is null or the pool gives no memory.
  static LinkRef create(const LinkRef& inner, const mem::PoolRef& pool);

  LightweightSyncRcv(const LinkRef& inner, const mem::PoolRef& pool);
  ~LightweightSyncRcv() override;

  bool ok() const { return GenericLightweight::ok() && queuePool_; }

  using GenericLightweight::send;
  void send(LinkList* targets, const Fragment* packet) override { forward(targets, packet); }
  void poll() override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

  // The thread inside poll, 0 when none.
  std::int32_t pollingThread() const { return pollingThread_.load(std::memory_order_acquire); }

 private:
  // A queued packet: this header, then its bytes.
  struct Queued {
    Queued* next;
    Queued* prev;
    std::uint32_t size;
  };
  static constexpr std::size_t kQueuedAlign = 8;

  static std::uint8_t* bytesOf(Queued* q) { return reinterpret_cast<std::uint8_t*>(q) + sizeof(Queued); }
  void append(Queued* q);
  Queued* takeFirst();
  void freeQueued(Queued* q);

  mem::PoolRef queuePool_;
  std::recursive_mutex lock_;
  Queued head_{nullptr, nullptr, 0};
  Queued tail_{nullptr, nullptr, 0};
  bool closing_ = false;
  std::atomic<std::int32_t> pollingThread_{0};
};

}  // namespace net::core::drivers
