#pragma once

#include <cstdint>

namespace gfx::win32 {

// A GPU resource of the default pool: it lets its device objects go before the
// device is reset and makes them again afterwards. Constructing one appends it
// to the device-lost list, so resources are released and restored in the
// order they were made; destroying one takes it out.
class IDeviceLostResource {
 public:
  IDeviceLostResource();
  virtual ~IDeviceLostResource();
  IDeviceLostResource(const IDeviceLostResource&) = delete;
  IDeviceLostResource& operator=(const IDeviceLostResource&) = delete;

  // Both answer 0 on success; any other value is an error code that stops the walk.
  virtual int onDeviceLost() = 0;
  virtual int onDeviceReset() = 0;
  // The run-time type of every device-lost resource, whatever derives from it.
  std::uint32_t getTypeName() const;

  IDeviceLostResource* next = nullptr;
  IDeviceLostResource* previous = nullptr;
};

}  // namespace gfx::win32
