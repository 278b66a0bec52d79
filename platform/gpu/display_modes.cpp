/*
 * Turns the window system's mode list into the adapter's, in one pass that keeps the order and any
 * duplicates.
 */
#include "platform/gpu/display_modes.h"

#include <cstdint>

namespace platform::gpu {

std::vector<DisplayMode> offeredModes(const std::vector<ListedMode>& listed, int desktopRefresh) {
  std::vector<DisplayMode> modes;
  for (const ListedMode& m : listed) {
    if (m.width <= 0 || m.height <= 0 || (m.bits != 24 && m.bits != 32)) continue;
    if (desktopRefresh > 0 && m.refresh > 0 && m.refresh != desktopRefresh) continue;
    // A mode of unknown refresh takes the desktop's, 75 say, or 60 when neither is known.
    int refresh = m.refresh > 0 ? m.refresh : (desktopRefresh > 0 ? desktopRefresh : 60);
    modes.push_back({static_cast<std::uint32_t>(m.width), static_cast<std::uint32_t>(m.height),
                     static_cast<std::uint32_t>(refresh), FMT_X8R8G8B8});
  }
  return modes;
}

}  // namespace platform::gpu
