#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "net/core/detail/processor_array.h"
#include "net/core/link.h"
#include "net/core/processors.h"

namespace net::core::detail {

// A link with a list of up to 8 packet processors. deliver and
// notifyStateChanged are the only roads to the processors.
class GenericLink : public Link {
 public:
  using Link::Link;
  ~GenericLink() override;

  bool addPacketsProcessor(IncomingPacketsProcessor* processor) override;
  // Once this returns no other thread is inside the processor for this link,
  // nor will enter it, so its owner may destroy it. From inside one of the
  // processor's own calls it does not wait for that call.
  void removePacketsProcessor(IncomingPacketsProcessor* processor) override;

  // Deliveries on one link never overlap; a processor may send or change the
  // list from inside.
  void deliver(const void* data, unsigned size);
  // Not held back by a delivery under way, so a processor may wait for the
  // delivering thread.
  void notifyStateChanged();

 protected:
  void clearProcessors();

 private:
  // A processor inside a call from this link, on one thread.
  struct Call {
    IncomingPacketsProcessor* processor;
    std::thread::id thread;
    Call* next;
  };

  // Each processor of the list as it was on entry, but none removed since:
  // its owner may have destroyed it already.
  bool hasProcessors();
  template <typename F>
  void callEach(F&& call);
  bool beginCall(Call& call);
  void endCall(Call& call);
  bool calledFromAnotherThread(IncomingPacketsProcessor* processor) const;

  std::recursive_mutex deliveryLock_;
  // The list and the calls under way; never held during a call.
  std::mutex lock_;
  std::condition_variable callEnded_;
  std::uint32_t waiters_ = 0;
  Call* calls_ = nullptr;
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
