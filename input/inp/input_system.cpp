/*
 * Owns the handle collection and the device list, and offers static calls that first look up the
 * singleton. The collection lives as long as the system, while the list is made and deleted
 * separately in between. The expected order is create(), createDevices(), startDevices(), then
 * destroyDevices() and destroy(). The destructor also deletes a list that is still there.
 */
#include "input/inp/input_system.h"

#include "app/vels/options.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/handle_input_collection_impl.h"
#include "platform/window/window.h"

namespace inp {

namespace {
constexpr char kSyncOption[] = "Inp_Sync";
// The highest slot index, one less than the collection's kExclusiveSlots, so the two have to
// change together.
constexpr std::int32_t kMaxSlot = 3;
}  // namespace

InputSystem::InputSystem()
    : collection_(new (MEM_NEW_IN(mem::getSystemDefaultPool())) HandleInputCollectionImpl()) {
  if (velsOPTION* option = vels::addIntOption(nullptr, kSyncOption)) vels::setOptionDefault(option, 1);
  // A constructor cannot return failure, so create() reads this flag and takes the singleton down
  // again if it is false.
  ok_ = collection_ != nullptr;
}

InputSystem::~InputSystem() {
  // The collection came from the system default pool and has to go back to that same pool. It goes
  // before the devices because its timer callback uses the list.
  mem::deleteFromPool(collection_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  collection_ = nullptr;
  delete devices_;
  devices_ = nullptr;
}

bool InputSystem::create() {
  if (get()) return true;
  if (!Singleton::create()) return false;
  if (get()->ok_) return true;
  Singleton::destroy();
  return false;
}

void InputSystem::destroy() { Singleton::destroy(); }

bool InputSystem::createDevices() {
  InputSystem* system = get();
  if (!system) return false;
  // A second call keeps the existing list.
  if (!system->devices_) system->devices_ = new DeviceList;
  return system->devices_ != nullptr;
}

bool InputSystem::startDevices() {
  InputSystem* system = get();
  if (!system || !system->devices_) return false;
  std::int32_t sync = 0;
  // A failed read means no synchronous mode, although the option is registered with a default of
  // 1.
  if (!vels::getIntOption(nullptr, kSyncOption, &sync)) sync = 0;
  platform::window::WindowHandle window = platform::window::mainWindow();
  DeviceList* list = system->devices_;
  for (std::int32_t i = 0; i < list->getCount(); ++i) {
    Device* device = list->getDevice(i);
    device->setWindow(window);
    device->setSync(sync != 0);
    device->setEnabled(true);
  }
  // Activates the list through the same path as a window activation, once every device has its
  // window and is enabled.
  if (system->collection_) system->collection_->OnAppActivate();
  return true;
}

void InputSystem::destroyDevices() {
  InputSystem* system = get();
  if (!system) return;
  delete system->devices_;
  // The null pointer makes the collection's timer and activation callbacks skip the devices until
  // a new list is made.
  system->devices_ = nullptr;
}

DeviceList* InputSystem::getDeviceManager() {
  InputSystem* system = get();
  return system ? system->devices_ : nullptr;
}

HandleInputCollectionImpl* InputSystem::getHandleCollection() {
  InputSystem* system = get();
  return system ? system->collection_ : nullptr;
}

bool InputSystem::setExclusiveHandle(std::int32_t slot, HandleInput* handle) {
  HandleInputCollectionImpl* collection = getHandleCollection();
  if (!collection || slot < 0 || slot > kMaxSlot) return false;
  return collection->setSlot(slot, handle);
}

HandleInput* InputSystem::getExclusiveHandle(std::int32_t slot) {
  HandleInputCollectionImpl* collection = getHandleCollection();
  if (!collection || slot < 0 || slot > kMaxSlot) return nullptr;
  return collection->getSlot(slot);
}

void InputSystem::dispatchHandles() {
  InputSystem* system = get();
  // Unlike the timer path, this does not update the devices first, so the handles get the state of
  // the last update.
  if (system && system->collection_ && system->devices_) system->collection_->dispatch(system->devices_);
}

}  // namespace inp
