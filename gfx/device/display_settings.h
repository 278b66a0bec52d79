#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx::system {

// What the device is made with. Kind 1 marks the full record; any other kind
// the short one, which holds only the fields up to the vsync kind.
struct DisplaySettings {
  std::int32_t kind;
  std::uint32_t width;
  std::uint32_t height;
  float aspectRatio;  // width / height
  std::int32_t bitsPerPixel;
  // 0 immediately, 1 or 3 every retrace, 2 or 4 every second one, else the driver's default.
  std::int32_t vsync;
  std::uint8_t windowed;
  std::uintptr_t window;  // the platform::window handle
};
static_assert(sizeof(DisplaySettings) == 40);

inline constexpr std::int32_t kFullSettings = 1;

struct DisplayMode {
  std::uint32_t width;
  std::uint32_t height;
  float aspectRatio;
  std::uint32_t bitsPerPixel;
};

using Viewport = platform::gpu::Viewport;

}  // namespace gfx::system
