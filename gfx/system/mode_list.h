#pragma once

#include <cstdint>

#include "gfx/device/display_settings.h"

namespace gfx::system {

inline constexpr std::uint32_t kMaxModes = 256;
inline constexpr std::uint32_t kMinModeWidth = 640;
inline constexpr std::uint32_t kMinModeHeight = 480;

// The full-screen modes offered to the player, smallest first.
struct ModeList {
  std::uint32_t count = 0;
  DisplayMode modes[kMaxModes];
};

// Keeps a mode of at least 640 x 480 while the list has room.
void addEnumeratedMode(ModeList* list, const DisplayMode& mode);
// Sorts by width, height and bits, and drops repeats of the same three.
void sortModeList(ModeList* list);
// The render device's modes, filtered, sorted and without repeats; empty without a device.
void buildModeList(ModeList* list);

}  // namespace gfx::system
