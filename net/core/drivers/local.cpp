/*
 * Hands out pre-built pairs of links and passes each packet sent on one end to the receiver of the
 * other. A pair is claimed by createPair() or connect(), and becomes free again once both of its
 * ends have been recycled. A one-piece packet is delivered from the sender's own memory, while a
 * packet of several fragments is first joined in the scratch buffer. pairsLock_ guards the pair
 * table and the changes of link state, scratchLock_ the scratch buffer.
 */
#include "net/core/drivers/local.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"

namespace net::core::drivers {

namespace {

constexpr char kAddress[] = "net-core-drivers-local";
constexpr unsigned kAddressLength = sizeof kAddress - 1;

// Sums in 64 bits, so that the 32-bit fragment sizes cannot wrap before sendGathered() compares
// the total with its buffer.
std::uint64_t packetSize(const Fragment* f) {
  if (!f) return 0;
  return packetSize(f->before) + f->size + packetSize(f->after);
}

// Copies in the order before, own bytes, after, and returns the position behind the last byte
// written, where the next subtree continues. The caller has checked that packetSize() bytes fit.
std::uint8_t* gather(const Fragment* f, std::uint8_t* out) {
  if (!f) return out;
  out = gather(f->before, out);
  if (f->size) std::memcpy(out, f->data, f->size);
  return gather(f->after, out + f->size);
}

}  // namespace

LocalLink::LocalLink(Local* driver, LocalLink* peer, LocalPair* pair) : GenericLink(driver), peer_(peer), pair_(pair) {}

Local& LocalLink::local() const { return *static_cast<Local*>(driver()); }

void LocalLink::close() {
  {
    std::lock_guard guard(local().pairsLock_);
    std::int32_t open = LINK_OPEN;
    // Only an open end can be closed: a second close(), or one on a broken end, returns here and
    // notifies nobody.
    if (!state_.compare_exchange_strong(open, LINK_CLOSED)) return;
    // A peer already released stays idle, or its pair would never be free again.
    open = LINK_OPEN;
    peer_->state_.compare_exchange_strong(open, LINK_BROKEN);
  }
  notifyStateChanged();
  peer_->notifyStateChanged();
}

int LocalLink::describeAddress(char* buffer, unsigned capacity) {
  // The terminating zero needs room too: the 22 characters take a capacity of at least 23, though
  // 22 is returned.
  if (capacity <= kAddressLength) return -1;
  std::memcpy(buffer, kAddress, kAddressLength + 1);
  return static_cast<int>(kAddressLength);
}

void LocalLink::recycle() {
  clearProcessors();
  Local& driver = local();
  std::lock_guard guard(driver.pairsLock_);
  // Idle is stored before the peer is looked at, both under the lock, so whichever end is recycled
  // last sees the other idle and frees the pair.
  state_.store(LINK_IDLE, std::memory_order_release);
  if (peer_->getState() == LINK_IDLE) pair_->inUse = 0;
}

void Local::create(cstl::RefPtr<Local>& out, std::uint32_t pairCount, std::uint32_t scratchSize,
                   const mem::PoolRef& pool) {
  out.reset();
  Local* local = new (MEM_NEW_IN(pool)) Local(pairCount, scratchSize, pool);
  if (!local) return;
  // The constructor cannot report a failed allocation, so it shows as a null buffer here and the
  // half-built driver is destroyed again.
  if (!local->pairs_ || !local->scratch_) {
    local->deleteThis();
    return;
  }
  out = local;
}

Local::Local(std::uint32_t pairCount, std::uint32_t scratchSize, const mem::PoolRef& pool)
    : Driver(kCapabilities, pool),
      GenericIncomingLinksSource(0),
      pairCount_(pairCount),
      scratchSize_(scratchSize),
      scratchPool_(pool) {
  void* pairs = mem::allocateArray(mem::arrayBytes(pairCount, sizeof(LocalPair)), mem::kPool,
                                   mem::ownCodeAddress(), pool, alignof(LocalPair));
  if (pairs) {
    pairs_ = static_cast<LocalPair*>(pairs);
    for (std::uint32_t i = 0; i < pairCount; ++i) new (&pairs_[i]) LocalPair(this);
  }
  scratch_ = static_cast<std::uint8_t*>(
      mem::allocateArray(scratchSize, mem::kPool, mem::ownCodeAddress(), scratchPool_, 16));
}

Local::~Local() {
  if (pairs_) {
    // Counts from pairCount_ - 1 down to 0; the test comes before the decrement, so the unsigned
    // index ends the loop properly even for no pairs.
    for (std::uint32_t i = pairCount_; i-- > 0;) pairs_[i].~LocalPair();
    mem::deallocate(pairs_, pool(), mem::ownCodeAddress(), mem::kKindArray);
  }
  if (scratch_) mem::deallocate(scratch_, scratchPool_, mem::ownCodeAddress(), mem::kKindArray);
}

// Called with pairsLock_ held, or two threads could claim the same pair.
LocalPair* Local::takeFreePair() {
  for (std::uint32_t i = 0; i < pairCount_; ++i) {
    LocalPair& pair = pairs_[i];
    if (pair.inUse) continue;
    pair.inUse = 1;
    pair.end0.state_.store(LINK_OPEN, std::memory_order_release);
    pair.end1.state_.store(LINK_OPEN, std::memory_order_release);
    return &pair;
  }
  return nullptr;
}

void Local::freePair(LocalPair& pair) {
  pair.end0.state_.store(LINK_IDLE, std::memory_order_release);
  pair.end1.state_.store(LINK_IDLE, std::memory_order_release);
  pair.inUse = 0;
}

void Local::createPair(LinkRef& end1, LinkRef& end0) {
  end1.reset();
  end0.reset();
  std::lock_guard guard(pairsLock_);
  LocalPair* pair = takeFreePair();
  if (!pair) return;
  end1 = &pair->end1;
  end0 = &pair->end0;
}

void Local::connect(LinkRef& out) {
  out.reset();
  std::lock_guard guard(pairsLock_);
  LocalPair* pair = takeFreePair();
  if (!pair) return;
  // end0 is offered to the incoming side first; the caller gets end1 only if that succeeds,
  // otherwise the pair goes straight back.
  if (emitLink(&pair->end0)) {
    out = &pair->end1;
    return;
  }
  freePair(*pair);
}

void Local::deliverToOpen(LinkList* targets, const void* data, std::uint32_t size) {
  // Held during the deliveries, so close() and recycle() on other threads wait for them. The mutex
  // is recursive because a receiver may send or close from inside its callback.
  std::lock_guard guard(pairsLock_);
  for (LinkList* node = targets; node; node = node->next) {
    auto* link = static_cast<LocalLink*>(node->link);
    if (link->getState() == LINK_OPEN) link->peer_->deliver(data, size);
  }
}

void Local::send(LinkList* targets, const Fragment* packet) {
  if (!packet->before && !packet->after) {
    deliverToOpen(targets, packet->data, packet->size);
    return;
  }
  sendGathered(targets, packet);
}

void Local::sendGathered(LinkList* targets, const Fragment* packet) {
  std::lock_guard guard(scratchLock_);
  std::uint64_t size = packetSize(packet);
  std::uint32_t base = scratchUsed_;
  // Nested sends stack up: with 1000 bytes of scratch and a 300-byte packet being delivered, a
  // receiver's own packet starts at 300 and may have up to 700 bytes.
  if (size > scratchSize_ - base) {
    vel::logSinkf(vel::MSG_WARNING, "net", "loopback driver: a packet of %llu bytes does not fit its %u-byte buffer: dropped",
                  static_cast<unsigned long long>(size), scratchSize_ - base);
    return;
  }
  gather(packet, scratch_ + base);
  scratchUsed_ = base + static_cast<std::uint32_t>(size);
  deliverToOpen(targets, scratch_ + base, static_cast<std::uint32_t>(size));
  scratchUsed_ = base;
}

}  // namespace net::core::drivers
