/*
 * Forwards named event groups to the current device and does nothing without one.
 */
#include "gfx/device/perf_event.h"

#include <cstring>

#include "gfx/device/render_device.h"

namespace gfx {

namespace {
constexpr std::size_t kMaxNameBytes = 63;
}

void beginPerfEvent(const char* text) {
  platform::gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return;
  // Zero-filled and one byte longer than the copy limit, so a cut name still ends in a zero.
  char name[kMaxNameBytes + 1] = {};
  if (text) std::strncpy(name, text, kMaxNameBytes);
  device->beginEvent(name);
}

void endPerfEvent() {
  if (platform::gpu::Device* device = system::RenderDevice::currentDevice()) device->endEvent();
}

}  // namespace gfx
