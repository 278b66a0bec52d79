#pragma once

#include <cstdint>

#include "gfx/device/display_settings.h"
#include "gfx/system/render_system.h"

// The resolution dialog "Select target resolution" over the "RHW" options.
// A library of its own, so that only a program that wants the dialog links the
// window toolkit: the game itself runs it in the program "brakkon2-display".
namespace gfx::system {

// Without the dialog when "ShowShift" is missing or set, Shift is not held
// and the options read: true with the settings. Otherwise the modal dialog
// edits the options over the device's modes and the extra (width, height)
// pairs; OK answers the options read again, Cancel false. Needs the render
// device's adapter and a started window toolkit.
bool selectDisplaySettings(DisplaySettings* settings, const RenderSystemParams::Size* extra,
                           std::uint32_t extraCount);

// The dialog itself, without the rule: true on OK with a resolution chosen,
// the options then written.
bool runDisplayDialog(const RenderSystemParams::Size* extra, std::uint32_t extraCount);

}  // namespace gfx::system
