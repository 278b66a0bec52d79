#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx {

// What a capture holds; all zero when it failed.
struct ImageDescription {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t pitch;  // bytes per row
  std::uint32_t bitsPerPixel;
  std::uint32_t redMask;
  std::uint32_t greenMask;
  std::uint32_t blueMask;
};

// A copy of the back buffer in system memory, BGRA bytes, top row first,
// read row by row. Render-device thread only.
class ScreenGrab {
 public:
  explicit ScreenGrab(ImageDescription* description);
  ~ScreenGrab();
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  bool hasMoreRows() const { return next_ != nullptr; }
  // Copies one row of pitch bytes into the buffer.
  void readRow(void* buffer);

 private:
  ImageDescription* description_;
  platform::gpu::SurfaceHandle surface_{};
  const std::uint8_t* first_ = nullptr;
  const std::uint8_t* next_ = nullptr;
};

}  // namespace gfx
