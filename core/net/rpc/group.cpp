/*
 * Keeps a fixed array of words, each either a member's address or a link to the next free slot,
 * told apart by the lowest bit. The free slots form a stack under freeHead_: acquireSlot pops one
 * and stores the member there, and releaseSlot turns the word back into a link and pushes it.
 */
#include "core/net/rpc/group.h"

#include <new>

#include "core/mem/allocation.h"
#include "core/net/rpc/addressable_base.h"

namespace net::rpc {

namespace {

// The shift drops the old slot number and steps the tag: tag 5 with first 4 gives 6 in the high
// half and 4 in the low.
std::uint64_t makeHead(std::uint64_t previous, std::uint32_t first) { return ((previous >> 32) + 1) << 32 | first; }

}  // namespace

Group::Group(std::uint32_t slotCount) {
  using Slot = std::atomic<std::uintptr_t>;
  // Ids are slot index + 1 in an int32_t, hence the upper limit. After an early return the free
  // list stays empty, so acquireSlot gives false.
  if (slotCount == 0 || slotCount > 0x7FFFFFFFu) return;
  void* block = mem::allocateArray(mem::arrayBytes(slotCount, sizeof(Slot)), mem::kPool, mem::ownCodeAddress(),
                                   mem::getSystemDefaultPool(), 16);
  if (!block) return;
  slots_ = static_cast<Slot*>(block);
  slotCount_ = slotCount;
  // Three slots get the links 2, 3 and 0, stored as the words 5, 7 and 1.
  for (std::uint32_t i = 0; i < slotCount; ++i) new (&slots_[i]) Slot(freeWord(i + 1 < slotCount ? i + 2 : 0));
  freeHead_.store(1, std::memory_order_release);
}

// Members still in the group forget it, so that none later leaves a group that is gone.
Group::~Group() {
  for (std::uint32_t id = 1; id <= slotCount_; ++id) {
    AddressableBase* member = getMember(id);
    if (!member) continue;
    member->group_ = nullptr;
    member->id_ = -1;
  }
  if (slots_) mem::deallocate(slots_, mem::getSystemDefaultPool(), mem::ownCodeAddress(), mem::kKindArray);
}

bool Group::acquireSlot(AddressableBase& member) {
  std::uint64_t head = freeHead_.load(std::memory_order_acquire);
  std::uint32_t first;
  for (;;) {
    first = static_cast<std::uint32_t>(head);
    if (first == 0) return false;
    // When another thread took this slot meanwhile the word is no link, but
    // the tag has moved on and the exchange below fails.
    std::uintptr_t word = slots_[first - 1].load(std::memory_order_acquire);
    std::uint32_t next = (word & 1) ? static_cast<std::uint32_t>(word >> 1) : 0;
    if (freeHead_.compare_exchange_weak(head, makeHead(head, next), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
      break;
  }
  // Until this store the slot still holds its old link, so getMember returns null for it.
  slots_[first - 1].store(reinterpret_cast<std::uintptr_t>(&member), std::memory_order_release);
  member.id_ = static_cast<std::int32_t>(first);
  return true;
}

void Group::releaseSlot(AddressableBase& member) {
  // An id of -1 becomes 0, which names no member; comparing addresses also turns away a member of
  // another group.
  if (getMember(static_cast<std::uint64_t>(member.id_ > 0 ? member.id_ : 0)) != &member) return;
  std::uint32_t index = static_cast<std::uint32_t>(member.id_ - 1);
  std::uint64_t head = freeHead_.load(std::memory_order_acquire);
  do {
    // The link must be in place before the exchange publishes the slot, and is written again on
    // each retry because a failed exchange reloads head.
    slots_[index].store(freeWord(static_cast<std::uint32_t>(head)), std::memory_order_release);
  } while (!freeHead_.compare_exchange_weak(head, makeHead(head, index + 1), std::memory_order_acq_rel,
                                            std::memory_order_acquire));
}

AddressableBase* Group::getMember(std::uint64_t id) const {
  if (id == 0 || id > slotCount_) return nullptr;
  std::uintptr_t word = slots_[id - 1].load(std::memory_order_acquire);
  if (word & 1) return nullptr;
  return reinterpret_cast<AddressableBase*>(word);
}

}  // namespace net::rpc
