#pragma once

#include <cstdint>

#include "app/gprj/application_base.h"
#include "core/cstl/singleton.h"
#include "gfx/device/display_settings.h"

namespace gfx::system {

inline constexpr std::uint32_t kMaxStartupModes = 8;

// What the game asks of the render system's start-up.
struct RenderSystemParams {
  // 0 immediate, 1 or 3 every retrace, 2 or 4 every second one; negative: 1.
  std::int32_t presentInterval = -1;
  // Used only when both are positive.
  std::int32_t width = -1;
  std::int32_t height = -1;
  std::uint32_t displayModeCount = 0;
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
  } displayModes[kMaxStartupModes] = {};

  // A mode past the eighth is ignored.
  void addDisplayMode(std::uint32_t width, std::uint32_t height);
};

struct ModeList;

// The vsync override when 0 or more; the size when both are above 0.
void applyOverrides(const RenderSystemParams& params, DisplaySettings* settings);
// The first run's mode: the largest of the list, else the desktop's, else the
// window's (a display without modes reports a 0 x 0 desktop). The index is the
// mode's place in the list, 0 for the others.
DisplayMode firstRunMode(const ModeList& list, const DisplayMode& desktop, std::uint32_t windowWidth,
                         std::uint32_t windowHeight, std::int32_t* index);
// The display settings from the "RHW" options; on the first run the chosen
// mode is written to them. Always full screen, whatever "WindowMode" holds;
// on the given window.
DisplaySettings decideDisplaySettings(const RenderSystemParams& params, std::uintptr_t window);

// Offered the options before the display is decided, once the adapter is
// known (the game's resolution dialog); none unless set.
using DisplayChooser = void (*)(const RenderSystemParams& params);
void setDisplayChooser(DisplayChooser chooser);

// Decides the display settings, makes the device on the main window and fits
// the window to it (unless "-nowindow"); false when the device cannot be made.
// Needs the device facade.
bool setupDisplay(const RenderSystemParams& params);

// Makes the render device, full screen, for the main window, the layout
// support and the render core; false, with none of them left, when one cannot
// be made.
bool startup(const RenderSystemParams& params);
// Releases the global shader values and the device; nothing when there are none.
void shutdown();

}  // namespace gfx::system

namespace gfx {

// The record a start-up fills before starting the render system, kept until its shutdown.
struct SystemStartupSettings : system::RenderSystemParams, cstl::Singleton<SystemStartupSettings> {};

}  // namespace gfx
