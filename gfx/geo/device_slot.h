#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx::geo {

// Loaded records keep their device objects in pointer-sized run-time slots,
// as the data's layout has them; the GPU layer's handles are 32-bit values.
template <typename H>
H slotHandle(std::uintptr_t slot) {
  return H{static_cast<std::uint32_t>(slot)};
}
template <typename H>
std::uintptr_t handleSlot(H handle) {
  return handle.value;
}

}  // namespace gfx::geo
