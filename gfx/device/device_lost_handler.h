#pragma once

#include <cstdint>

namespace gfx::win32 {

class IDeviceLostResource;

// The one list of device-lost resources and the flag that is set while the
// device is lost. Members register and leave on the thread that makes and
// destroys them; the walks run on the render device's owner thread. Other
// renderer code reads the flag to skip work on released resources.
class DeviceLostHandler {
 public:
  static void add(IDeviceLostResource* resource);
  // Nothing happens to a resource that is not a member.
  static void remove(IDeviceLostResource* resource);
  // Set (clear) the flag, then call operation 0 (1) of every member from head
  // to tail; the first non-zero answer ends the walk and is returned.
  static int onDeviceLost();
  static int onDeviceReset();

  static bool isDeviceLost();
  static IDeviceLostResource* head();
  static std::uint32_t count();
};

}  // namespace gfx::win32
