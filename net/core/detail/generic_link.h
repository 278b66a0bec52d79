#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/core/detail/processor_array.h"
#include "net/core/link.h"
#include "net/core/processors.h"

namespace net::core::detail {

// A link with a list of up to 8 packet processors behind a re-entrant lock.
// deliver and notifyStateChanged are the only roads to the processors.
class GenericLink : public Link {
 public:
  using Link::Link;
  ~GenericLink() override;

  bool addPacketsProcessor(IncomingPacketsProcessor* processor) override;
  void removePacketsProcessor(IncomingPacketsProcessor* processor) override;

  // Runs the processors with the lock held, so deliveries on one link never
  // overlap and a processor may send or change the list from inside.
  void deliver(const void* data, unsigned size);
  // Runs the processors on a copy of the list, outside the lock, so that one
  // may remove itself.
  void notifyStateChanged();

 protected:
  void clearProcessors();

 private:
  std::recursive_mutex lock_;
  ProcessorArray<IncomingPacketsProcessor> processors_;
};

// A link that lives in a driver's fixed table; free entries are LINK_FREE.
class ContainedGenericLink : public GenericLink {
 public:
  using GenericLink::GenericLink;

  std::int32_t getState() override { return state_.load(std::memory_order_acquire); }
  // Open to closed once; only that step tells the processors.
  void close() override;

  // Takes a free entry for its driver (LINK_FREE to LINK_CLAIMED).
  bool claim() { return changeState(LINK_FREE, LINK_CLAIMED); }
  bool changeState(std::int32_t from, std::int32_t to) {
    return state_.compare_exchange_strong(from, to, std::memory_order_acq_rel);
  }
  void setState(std::int32_t state) { state_.store(state, std::memory_order_release); }

 protected:
  // No processors, and the entry is free again.
  void recycle() override;

 private:
  std::atomic<std::int32_t> state_{LINK_FREE};
};

}  // namespace net::core::detail
