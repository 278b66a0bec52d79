/*
 * Captures the back buffer once, in the constructor, and hands it out row by row. The pixels are
 * copied to a system-memory surface that stays locked for the object's life, since the row
 * pointers point into it. A null next_ means there is nothing to read, either after a failure or
 * after the last row.
 */
#include "gfx/system/screen_grab.h"

#include <cstring>

#include "gfx/device/render_device.h"

namespace gfx {

namespace gpu = platform::gpu;

ScreenGrab::ScreenGrab(ImageDescription* description) : description_(description) {
  *description_ = {};
  system::RenderDevice* rd = system::RenderDevice::get();
  if (!rd || !rd->device) return;
  system::DisplaySettings settings{};
  settings.kind = system::kFullSettings;
  rd->getDisplaySettings(&settings);
  gpu::Device& d = *rd->device;
  gpu::SurfaceHandle back{};
  if (d.getBackBuffer(&back) != gpu::OK) return;
  gpu::Result r = d.createOffscreenPlainSurface(settings.width, settings.height, gpu::FMT_A8R8G8B8,
                                                gpu::POOL_SYSTEMMEM, &surface_);
  // r keeps the first failure and skips later steps, while the back buffer handle is released
  // either way.
  if (r == gpu::OK) r = d.getRenderTargetData(back, surface_);
  d.release(back);
  gpu::LockedRect locked{};
  if (r == gpu::OK) r = d.lockRect(surface_, &locked, 0);
  if (r != gpu::OK || !locked.bits || locked.pitch <= 0) {
    if (surface_) d.release(surface_);
    surface_ = {};
    return;
  }
  first_ = next_ = static_cast<const std::uint8_t*>(locked.bits);
  *description_ = {settings.width, settings.height, static_cast<std::uint32_t>(locked.pitch), 32,
                   0x00FF0000u, 0x0000FF00u, 0x000000FFu};
}

ScreenGrab::~ScreenGrab() {
  if (!surface_) return;
  if (system::RenderDevice* rd = system::RenderDevice::get(); rd && rd->device) {
    rd->device->unlockRect(surface_);
    rd->device->release(surface_);
  }
}

void ScreenGrab::readRow(void* buffer) {
  if (!next_) return;
  std::memcpy(buffer, next_, description_->pitch);
  next_ += description_->pitch;
  // With pitch 16 and height 2, next_ is at offset 16 after one row and at 32 after two, which
  // ends the reading.
  if (next_ >= first_ + static_cast<std::size_t>(description_->pitch) * description_->height) next_ = nullptr;
}

}  // namespace gfx
