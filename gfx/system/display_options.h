#pragma once

#include <cstdint>
#include <span>

#include "gfx/device/display_settings.h"

// The display choices kept in the options of the group "RHW".
namespace gfx::system {

inline constexpr char kDisplayOptionGroup[] = "RHW";

// Every "RHW" option, in its fixed order.
void registerDisplayOptions();
std::span<const char* const> displayOptionNames();
// The first run's choice: the mode, then every quality option at 0.
void writeDefaultDisplayOptions(std::int32_t resolutionIndex, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bits);
// Size, bits and "WindowMode" into the settings; false when any of the four is missing.
bool readDisplayOptions(DisplaySettings* settings);

}  // namespace gfx::system
