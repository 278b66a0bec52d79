/*
 * Drives the input handles from the frame timer and the application's activation messages. Each
 * timer call updates the devices and then passes their list to the slot holders. The device list
 * is looked up through InputSystem on every call, so these callbacks do nothing while there is
 * none.
 */
#include "input/inp/handle_input_collection_impl.h"

#include "input/inp/device_list.h"
#include "input/inp/input_system.h"

namespace inp {

HandleInputCollectionImpl::HandleInputCollectionImpl()
    : ornp::HDL_TIMER(kInputTimerOrder, ornp::getTimerCollection()),
      ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()) {}

HandleInputCollectionImpl::~HandleInputCollectionImpl() {
  // Handles that outlive the collection must not reach it.
  while (HandleInput* handle = head()) {
    remove(handle);
    // With a null collection, the handle's own destructor returns at once.
    handle->collection_ = nullptr;
    handle->slotMask_ = 0;
  }
}

bool HandleInputCollectionImpl::setSlot(std::int32_t slot, HandleInput* handle) {
  if (slot < 0 || slot >= kExclusiveSlots) return false;
  HandleInput* previous = slots_[slot];
  // Assigning the same holder again triggers no callbacks.
  if (previous == handle) return true;
  std::uint32_t bit = 1u << slot;
  if (previous) {
    // Both callbacks run before the mask changes: the bit is still set in onSlotReleased() and not
    // yet set in onSlotAssigned(). A holder of slots 0 and 2 has mask 5.
    previous->onSlotReleased(slot);
    previous->slotMask_ &= ~bit;
  }
  slots_[slot] = handle;
  if (handle) {
    handle->onSlotAssigned(slot);
    handle->slotMask_ |= bit;
  }
  return true;
}

HandleInput* HandleInputCollectionImpl::getSlot(std::int32_t slot) const {
  return slot >= 0 && slot < kExclusiveSlots ? slots_[slot] : nullptr;
}

void HandleInputCollectionImpl::dispatch(DeviceList* devices) {
  // A handle that holds two slots is called twice, once with each slot number.
  for (std::int32_t slot = 0; slot < kExclusiveSlots; ++slot)
    if (slots_[slot]) slots_[slot]->processInput(slot, devices);
}

void HandleInputCollectionImpl::OnTimer(float) {
  InputSystem* system = InputSystem::get();
  DeviceList* devices = system ? system->getDeviceManager() : nullptr;
  if (!devices) return;
  // Must come before dispatch(), so that the handles see this frame's device state.
  devices->update();
  dispatch(devices);
}

void HandleInputCollectionImpl::OnAppActivate() {
  InputSystem* system = InputSystem::get();
  if (DeviceList* devices = system ? system->getDeviceManager() : nullptr) devices->setActive(true);
}

void HandleInputCollectionImpl::OnAppDeactivate() {
  InputSystem* system = InputSystem::get();
  if (DeviceList* devices = system ? system->getDeviceManager() : nullptr) devices->setActive(false);
}

}  // namespace inp
