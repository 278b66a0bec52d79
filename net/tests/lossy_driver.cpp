/*
 * Puts each outgoing packet through a random choice, per target link, of dropping, doubling,
 * holding back or passing it to the inner driver; incoming packets meet none of this.
 * LossyDriver::send hands the packet to each link's transmit, which decides under the link's lock
 * and sends after releasing it. Held packets are copied into storage the driver owns and leave
 * behind later sends or on poll. The lock guards the link's random state and held slots, while the
 * atomic counters are shared by the driver's links.
 */
#include "net/tests/lossy_driver.h"

#include <cstring>

#include "core/mem/allocation.h"
#include "net/core/detail/new_driver.h"

namespace nettest {

using namespace net::core;

namespace {

std::uint64_t packetSize(const Fragment* f) { return f ? packetSize(f->before) + f->size + packetSize(f->after) : 0; }

// Writes the tree in order (before, own bytes, after) and returns the end of what it wrote, where
// the next part continues. out needs room for packetSize(f) bytes.
std::uint8_t* gather(const Fragment* f, std::uint8_t* out) {
  if (!f) return out;
  out = gather(f->before, out);
  if (f->size) std::memcpy(out, f->data, f->size);
  return gather(f->after, out + f->size);
}

}  // namespace

void LossyLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  if (getState() == LINK_OPEN) deliver(data, size);
}

LossyLink::Action LossyLink::decide(std::uint32_t& holdFor) {
  const LossySettings& settings = owner().settings();
  if (!seeded_) {
    random_.seed(settings.seed + 0x9E3779B9u * owner().indexOf(*this));
    seeded_ = true;
  }
  // Two draws every time, so a pattern depends on the number of sends alone.
  std::uint32_t roll = random_() % 100;
  holdFor = 1 + random_() % 3;
  // Each share is taken off roll in turn. With drop 10, hold 4 and duplicate 5, a roll of 12 is
  // not dropped, becomes 2 and is held; 14 to 18 duplicate, and 19 and up pass.
  if (roll < settings.dropPercent) return Action::Drop;
  roll -= settings.dropPercent;
  if (roll < settings.holdPercent) return Action::Hold;
  roll -= settings.holdPercent;
  if (roll < settings.duplicatePercent) return Action::Duplicate;
  return Action::Pass;
}

void LossyLink::transmit(const Fragment* packet) {
  LossyCounters& counters = owner().counters();
  Held* due[kHeldPerLink];
  std::uint32_t dueCount;
  Action action;
  {
    std::lock_guard guard(lock_);
    std::uint32_t holdFor;
    action = decide(holdFor);
    // Counts down before this packet is stored, so one held now with holdFor 1 waits for the next
    // send. Dropped sends count too.
    dueCount = takeDue(due, false);
    if (action == Action::Hold) {
      Held* slot = nullptr;
      std::uint64_t size = packetSize(packet);
      for (Held& h : held_)
        if (!h.sendsLeft && !h.releasing) slot = &h;
      if (slot && size <= owner().settings().maxHeldSize) {
        slot->bytes = owner().heldStorage(*this, static_cast<std::uint32_t>(slot - held_));
        gather(packet, slot->bytes);
        slot->size = static_cast<std::uint32_t>(size);
        slot->sendsLeft = holdFor;
        counters.held.fetch_add(1, std::memory_order_relaxed);
      } else {
        // No free slot, or too large for one: the packet goes out at once and counts as passed.
        action = Action::Pass;
      }
    }
  }
  // Sent without the lock: an inner driver that delivers synchronously may lead back into this
  // link, and lock_ is not recursive.
  switch (action) {
    case Action::Drop:
      counters.dropped.fetch_add(1, std::memory_order_relaxed);
      break;
    case Action::Duplicate:
      sendDown(packet);
      sendDown(packet);
      counters.duplicated.fetch_add(1, std::memory_order_relaxed);
      break;
    case Action::Pass:
      sendDown(packet);
      counters.passed.fetch_add(1, std::memory_order_relaxed);
      break;
    case Action::Hold:
      break;
  }
  sendHeld(due, dueCount);
}

// Needs lock_ held and room for kHeldPerLink entries in due. The releasing flag stops a second
// thread from taking or refilling a slot whose bytes are still being sent.
std::uint32_t LossyLink::takeDue(Held** due, bool all) {
  std::uint32_t count = 0;
  for (Held& h : held_) {
    if (!h.sendsLeft || h.releasing) continue;
    if (all || --h.sendsLeft == 0) {
      h.releasing = true;
      due[count++] = &h;
    }
  }
  return count;
}

void LossyLink::sendHeld(Held** due, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    Fragment packet{nullptr, nullptr, due[i]->bytes, due[i]->size};
    sendDown(&packet);
    owner().counters().released.fetch_add(1, std::memory_order_relaxed);
    // The slot becomes free only after its bytes have gone down.
    std::lock_guard guard(lock_);
    due[i]->sendsLeft = 0;
    due[i]->releasing = false;
  }
}

void LossyLink::releaseHeld() {
  Held* due[kHeldPerLink];
  std::uint32_t count;
  {
    std::lock_guard guard(lock_);
    count = takeDue(due, true);
  }
  sendHeld(due, count);
}

void LossyLink::sendDown(const Fragment* packet) {
  LinkList target{nullptr, inner().get()};
  owner().inner()->send(&target, packet);
}

void LossyLink::recycle() {
  {
    std::lock_guard guard(lock_);
    for (Held& h : held_) {
      if (!h.sendsLeft || h.releasing) continue;
      h.sendsLeft = 0;
      owner().counters().discarded.fetch_add(1, std::memory_order_relaxed);
    }
    // The link's next use starts its random sequence afresh from the seed.
    seeded_ = false;
  }
  WrappingLink::recycle();
}

cstl::RefPtr<LossyDriver> LossyDriver::create(Driver* inner, std::uint32_t linkCount, const LossySettings& settings,
                                              const mem::PoolRef& pool) {
  // The constructor asks inner for its capabilities, so null must stop here.
  if (!inner) return {};
  return detail::newDriver<LossyDriver>(pool, inner, linkCount, settings, pool);
}

std::uint32_t LossyDriver::capabilitiesOver(Driver* inner, const LossySettings& settings) {
  std::uint32_t caps = inner->capabilities();
  if (settings.dropPercent) caps &= ~CAP_LOSSLESS;
  if (settings.holdPercent) caps &= ~CAP_ORDERED;
  return caps;
}

LossyDriver::LossyDriver(Driver* inner, std::uint32_t linkCount, const LossySettings& settings,
                         const mem::PoolRef& pool)
    : WrappingBaseWithLinks(inner, linkCount, capabilitiesOver(inner, settings), innerSourceMode(inner), pool),
      settings_(settings) {
  // Every link has its own slots: 8 links of 4 slots at 2048 bytes take 65536 bytes.
  std::size_t slots = mem::arrayBytes(linkCount, LossyLink::kHeldPerLink);
  heldStorage_ = static_cast<std::uint8_t*>(mem::allocateArray(mem::arrayBytes(slots, settings.maxHeldSize),
                                                               mem::kPool, mem::ownCodeAddress(), pool, 16));
}

LossyDriver::~LossyDriver() {
  if (heldStorage_) mem::deallocate(heldStorage_, pool(), mem::ownCodeAddress(), mem::kKindArray);
}

std::uint8_t* LossyDriver::heldStorage(const LossyLink& link, std::uint32_t slot) const {
  std::size_t index = std::size_t{indexOf(link)} * LossyLink::kHeldPerLink + slot;
  return heldStorage_ + index * settings_.maxHeldSize;
}

void LossyDriver::poll() {
  for (std::uint32_t i = 0; i < linkCount(); ++i) {
    LossyLink& entry = link(i);
    if (entry.getState() == LINK_OPEN) entry.releaseHeld();
  }
  WrappingBaseWithLinks::poll();
}

void LossyDriver::send(LinkList* targets, const Fragment* packet) {
  // Each target decides for itself, so one packet may be dropped on one link and pass on another.
  // The cast requires every target to be a LossyLink.
  for (LinkList* node = targets; node; node = node->next) static_cast<LossyLink*>(node->link)->transmit(packet);
}

}  // namespace nettest
