#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace inp {

class DeviceList;
class HandleInput;
class HandleInputCollectionImpl;

using HandleInputList = cstl::ExclusiveBidirectionalList<HandleInput, HandleInputCollectionImpl>;

// An object that wants per-frame input. Holding one of the four exclusive
// slots (one per local player), it receives the device list every frame.
class HandleInput : public HandleInputList::Item {
 public:
  // Listed only while the input system exists; made without it, the handle gets nothing.
  HandleInput();
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;
  virtual ~HandleInput();

  virtual void onSlotAssigned(std::int32_t slot);
  virtual void onSlotReleased(std::int32_t slot);
  virtual void processInput(std::int32_t slot, DeviceList* devices);

  // Bit i is set while the handle holds slot i.
  std::uint32_t getSlotMask() const { return slotMask_; }

 private:
  friend class HandleInputCollectionImpl;
  HandleInputCollectionImpl* collection_ = nullptr;
  std::uint32_t slotMask_ = 0;
};

}  // namespace inp
