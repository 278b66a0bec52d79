/*
 * Ties list membership to lifetime: the default constructor appends the resource and the
 * destructor unlinks it, which does nothing if it has already left.
 */
#include "gfx/device/device_lost_resource.h"

#include "datacompile/rtti/rtti_table.h"
#include "gfx/device/device_lost_handler.h"

namespace gfx::win32 {

IDeviceLostResource::IDeviceLostResource() { DeviceLostHandler::add(this); }

IDeviceLostResource::~IDeviceLostResource() { DeviceLostHandler::remove(this); }

std::uint32_t IDeviceLostResource::getTypeName() const {
  static const std::uint32_t def = datacompile::makeRttiDef("gfx::win32::IDeviceLostResource");
  return def;
}

}  // namespace gfx::win32
