#pragma once

#include <vector>

#include "platform/gpu/device.h"

namespace platform::gpu {

// A mode as the window system lists it.
struct ListedMode {
  int width = 0;
  int height = 0;
  int refresh = 0;  // 0 unknown
  int bits = 0;
};

// The full-screen modes the adapter offers: those at the desktop's refresh
// (any, when that is unknown) and of 24 or 32 bits, each reported in the one
// 32-bit format. Modes without a size are left out.
std::vector<DisplayMode> offeredModes(const std::vector<ListedMode>& listed, int desktopRefresh);

}  // namespace platform::gpu
