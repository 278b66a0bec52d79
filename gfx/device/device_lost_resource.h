#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace datacompile {
class FieldVisitor;
}

namespace gfx::win32 {

// A GPU resource of the default pool: it lets its device objects go before the
// device is reset and makes them again afterwards. Constructing one appends it
// to the device-lost list, so resources are released and restored in the
// order they were made; destroying one takes it out.
//
// Loaded records that are device-lost resources carry the links in their
// data (empty there): their relocation constructor leaves the list alone, and
// their load pass joins it (DeviceLostHandler::add) and their undo leaves it.
class IDeviceLostResource {
 public:
  static constexpr const char* kRttiName = "gfx::win32::IDeviceLostResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::runtime(&IDeviceLostResource::next), datacompile::runtime(&IDeviceLostResource::previous));
  }

  IDeviceLostResource();
  explicit IDeviceLostResource(const datacompile::FieldVisitor&) {}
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
