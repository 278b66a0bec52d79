/*
 * Ties a handle's lifetime to the input system's collection: the constructor lists it, the
 * destructor unlists it and empties its slots, and the default callbacks do nothing.
 */
#include "input/inp/handle_input.h"

#include "input/inp/handle_input_collection_impl.h"
#include "input/inp/input_system.h"

namespace inp {

HandleInput::HandleInput() {
  InputSystem* system = InputSystem::get();
  collection_ = system ? system->getHandleCollection() : nullptr;
  if (collection_) collection_->pushBack(this);
}

HandleInput::~HandleInput() {
  if (!collection_) return;
  collection_->remove(this);
  // setSlot() calls onSlotReleased() here, but during this destructor the call reaches the empty
  // base version, not a derived override.
  for (std::int32_t slot = 0; slot < kExclusiveSlots; ++slot)
    if (collection_->getSlot(slot) == this) collection_->setSlot(slot, nullptr);
}

void HandleInput::onSlotAssigned(std::int32_t) {}
void HandleInput::onSlotReleased(std::int32_t) {}
void HandleInput::processInput(std::int32_t, DeviceList*) {}

}  // namespace inp
