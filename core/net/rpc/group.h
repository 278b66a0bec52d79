#pragma once

#include <atomic>
#include <cstdint>

namespace net::rpc {

class AddressableBase;
class Method;
class PacketWriter;

// A set of addressable objects and what happens to calls made on them. Slots
// are taken and given back without a lock, from any thread.
class Group {
 public:
  explicit Group(std::uint32_t slotCount);
  // Members still in the group are left outside any group.
  virtual ~Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // Writes whatever the group puts before the arguments.
  virtual void beginCall(const Method& method, PacketWriter& writer, void* context) = 0;
  // Hands the finished call on; false when the call is dropped.
  virtual bool deliver(const Method& method, PacketWriter& writer, void* context) = 0;

  // Takes a free slot and sets the member's id (slot index + 1); false when full.
  bool acquireSlot(AddressableBase& member);
  // Gives back the slot the member holds in this group; anything else is ignored.
  void releaseSlot(AddressableBase& member);
  // The member with that id, or null when the id names no member.
  AddressableBase* getMember(std::uint64_t id) const;

  std::uint32_t slotCount() const { return slotCount_; }

 private:
  // Free slots hold (next free index + 1) << 1 | 1; members are even addresses.
  static std::uintptr_t freeWord(std::uint32_t next) { return static_cast<std::uintptr_t>(next) << 1 | 1; }

  std::uint32_t slotCount_ = 0;
  std::atomic<std::uintptr_t>* slots_ = nullptr;
  // Low half: index + 1 of the first free slot (0 none); high half: a tag
  // changed by every update, so a stale head never wins a compare-and-swap.
  std::atomic<std::uint64_t> freeHead_{0};
};

}  // namespace net::rpc
