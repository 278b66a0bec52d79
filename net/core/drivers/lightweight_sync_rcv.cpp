#include "net/core/drivers/lightweight_sync_rcv.h"

#include <unistd.h>

#include <cstring>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"

namespace net::core::drivers {

namespace {

// gettid is a system call; a poll a frame should not pay for it.
std::int32_t callingThread() {
  thread_local const std::int32_t id = static_cast<std::int32_t>(gettid());
  return id;
}

}  // namespace

LinkRef LightweightSyncRcv::create(const LinkRef& inner, const mem::PoolRef& pool) {
  if (!inner) return {};
  return make<LightweightSyncRcv>(pool, inner, pool);
}

LightweightSyncRcv::LightweightSyncRcv(const LinkRef& inner, const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities() | CAP_POLLED, pool),
      queuePool_(mem::wrapPool(kQueuePoolName, pool)) {
  head_.next = &tail_;
  tail_.prev = &head_;
}

// Nobody holds the link any more, so nobody may be handed a packet on it:
// what is still queued is freed undelivered.
LightweightSyncRcv::~LightweightSyncRcv() {
  std::lock_guard guard(lock_);
  closing_ = true;
  while (Queued* q = takeFirst()) freeQueued(q);
}

void LightweightSyncRcv::append(Queued* q) {
  q->prev = tail_.prev;
  q->next = &tail_;
  tail_.prev->next = q;
  tail_.prev = q;
}

LightweightSyncRcv::Queued* LightweightSyncRcv::takeFirst() {
  Queued* q = head_.next;
  if (q == &tail_) return nullptr;
  head_.next = q->next;
  q->next->prev = &head_;
  return q;
}

void LightweightSyncRcv::freeQueued(Queued* q) {
  mem::deallocate(q, queuePool_, mem::ownCodeAddress(), mem::kKindArray);
}

void LightweightSyncRcv::onPacket(const LinkRef&, const void* data, unsigned size) {
  {
    std::lock_guard guard(lock_);
    if (closing_ || getState() != LINK_OPEN) return;
    void* block = mem::allocateArray(mem::arrayBytes(1, sizeof(Queued) + std::size_t{size}), mem::kPool,
                                     mem::ownCodeAddress(), queuePool_, kQueuedAlign);
    if (block) {
      auto* q = static_cast<Queued*>(block);
      q->size = size;
      if (size) std::memcpy(bytesOf(q), data, size);
      append(q);
      return;
    }
  }
  vel::logSinkf(vel::MSG_ERROR, "net", "synchronous receive: no memory to queue a packet of %u bytes, closing", size);
  close();
}

void LightweightSyncRcv::poll() {
  std::int32_t none = 0;
  if (!pollingThread_.compare_exchange_strong(none, callingThread(), std::memory_order_acq_rel))
    return;
  if (inner()) inner()->driver()->poll();
  // What is queued now is taken whole and handed over without the lock: a
  // processor that locks something a sender holds while it queues to us
  // would otherwise wait for it the other way round. Later packets wait for
  // the next poll.
  Queued* q = nullptr;
  {
    std::lock_guard guard(lock_);
    if (head_.next != &tail_) {
      q = head_.next;
      tail_.prev->next = nullptr;
      head_.next = &tail_;
      tail_.prev = &head_;
    }
  }
  while (q) {
    Queued* next = q->next;
    deliver(bytesOf(q), q->size);
    freeQueued(q);
    q = next;
  }
  pollingThread_.store(0, std::memory_order_release);
}

}  // namespace net::core::drivers
