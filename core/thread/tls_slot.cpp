/*
 * Allocates a TLS index lazily and without a lock, then reads and writes the calling thread's
 * value through it.
 */
#include "core/thread/tls_slot.h"

#include "core/vel/tls.h"

namespace thread {

TlsSlot::~TlsSlot() {
  std::uint64_t stored = stored_.exchange(0, std::memory_order_acq_rel);
  // A failed allocation is stored as well, and there is no index to free for it.
  if (stored != 0 && stored - 1 != vel::kTlsOutOfIndexes) vel::tlsFree(static_cast<std::uint32_t>(stored - 1));
}

std::uint32_t TlsSlot::index() {
  std::uint64_t stored = stored_.load(std::memory_order_acquire);
  if (stored != 0) return static_cast<std::uint32_t>(stored - 1);
  std::uint32_t fresh = vel::tlsAlloc();
  std::uint64_t expected = 0;
  // When two threads race, one index is published; the loser frees its own and takes the winner's,
  // which the failed exchange left in expected.
  if (stored_.compare_exchange_strong(expected, std::uint64_t{fresh} + 1, std::memory_order_acq_rel)) return fresh;
  if (fresh != vel::kTlsOutOfIndexes) vel::tlsFree(fresh);
  return static_cast<std::uint32_t>(expected - 1);
}

void* TlsSlot::get() {
  std::uint32_t i = index();
  return i == vel::kTlsOutOfIndexes ? nullptr : vel::tlsGetValue(i);
}

bool TlsSlot::set(void* value) {
  std::uint32_t i = index();
  return i != vel::kTlsOutOfIndexes && vel::tlsSetValue(i, value);
}

}  // namespace thread
