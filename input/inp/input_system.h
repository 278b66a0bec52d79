#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"

namespace inp {

class DeviceList;
class HandleInput;
class HandleInputCollectionImpl;

// The input system: the handle collection from the framework's start-up on,
// and the device list while the game runs. Every static call is a no-op (or
// false, or null) without the system.
class InputSystem : public cstl::Singleton<InputSystem> {
 public:
  InputSystem();
  ~InputSystem();

  // Also registers "Inp_Sync" (default 1). True when the system exists afterwards.
  static bool create();
  static void destroy();
  static bool createDevices();
  // Gives every device the main window, the synchronous mode of "Inp_Sync" and
  // enables it, then activates the list; false only without a system or a list.
  static bool startDevices();
  static void destroyDevices();
  static DeviceList* getDeviceManager();
  static HandleInputCollectionImpl* getHandleCollection();
  // Slots above 3 are refused.
  static bool setExclusiveHandle(std::int32_t slot, HandleInput* handle);
  static HandleInput* getExclusiveHandle(std::int32_t slot);
  static void dispatchHandles();

 private:
  HandleInputCollectionImpl* collection_ = nullptr;
  DeviceList* devices_ = nullptr;
  bool ok_ = false;
};

}  // namespace inp
