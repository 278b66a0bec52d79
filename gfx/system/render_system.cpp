/*
 * Starts and stops the renderer, and decides the mode it runs in. startup() wraps the GPU adapter
 * in the device facade, lets the chooser change the stored options, then has setupDisplay() read
 * them, create the device, set the present period and fit the window; shaders, layout support and
 * the render core follow. shutdown() undoes this in reverse and also serves as the clean-up when a
 * late step fails. The desktop refresh rate found at the start is shared with the throttle and the
 * full-screen switch.
 */
#include "gfx/system/render_system.h"

#include <memory>
#include <utility>

#include "app/gprj/application.h"
#include "core/vel/output.h"
#include "app/vel/command_line.h"
#include "gfx/device/frame.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/display_options.h"
#include "gfx/system/mode_list.h"
#include "gfx/system/present_throttle.h"
#include "gfx/system/render_core.h"
#include "platform/window/window.h"

namespace gfx::system {

void RenderSystemParams::addDisplayMode(std::uint32_t modeWidth, std::uint32_t modeHeight) {
  // Testing before the increment keeps the count at 8 or less, so the index stays inside the
  // array.
  if (displayModeCount >= kMaxStartupModes) return;
  displayModes[displayModeCount++] = {modeWidth, modeHeight};
}

void applyOverrides(const RenderSystemParams& params, DisplaySettings* s) {
  if (params.presentInterval >= 0) s->vsync = params.presentInterval;
  if (params.width > 0 && params.height > 0) {
    s->width = static_cast<std::uint32_t>(params.width);
    s->height = static_cast<std::uint32_t>(params.height);
    // Recomputed so that the ratio fits the new size: 1280 x 720 gives about 1.78, whatever the
    // options held.
    s->aspectRatio = static_cast<float>(s->width) / static_cast<float>(s->height);
  }
}

DisplayMode firstRunMode(const ModeList& list, const DisplayMode& desktop, std::uint32_t windowWidth,
                         std::uint32_t windowHeight, std::int32_t* index) {
  *index = 0;
  // buildModeList() sorts upwards, so the last entry is the largest: with 640x480 and 1920x1080
  // the index is 1.
  if (list.count) {
    *index = static_cast<std::int32_t>(list.count - 1);
    return list.modes[list.count - 1];
  }
  if (desktop.width && desktop.height) return {desktop.width, desktop.height, desktop.aspectRatio, 32};
  // A window height of 0 gives ratio 0 instead of a division by zero.
  float aspect = windowHeight ? static_cast<float>(windowWidth) / static_cast<float>(windowHeight) : 0.0f;
  return {windowWidth, windowHeight, aspect, 32};
}

DisplaySettings decideDisplaySettings(const RenderSystemParams& params, std::uintptr_t window) {
  DisplaySettings s{};
  s.kind = kFullSettings;
  s.vsync = 1;
  // A missing option is what marks a first run; the settings then still hold only the kind and
  // vsync set above.
  if (!readDisplayOptions(&s)) {
    ModeList list;
    buildModeList(&list);
    std::int32_t index = 0;
    DisplayMode desktop = RenderDevice::exists() ? RenderDevice::get()->getDesktopMode() : DisplayMode{};
    DisplayMode mode = firstRunMode(list, desktop, static_cast<std::uint32_t>(gprj::kMainWindowWidth),
                                    static_cast<std::uint32_t>(gprj::kMainWindowHeight), &index);
    registerDisplayOptions();
    writeDefaultDisplayOptions(index, mode.width, mode.height, mode.bitsPerPixel);
    s.width = mode.width;
    s.height = mode.height;
    s.aspectRatio = mode.aspectRatio;
    s.bitsPerPixel = static_cast<std::int32_t>(mode.bitsPerPixel);
  }
  // The device is always made full screen; "WindowMode" is the game's to apply later.
  s.windowed = 0;
  // Applied after the options are written, so an override shapes this run and the stored mode
  // stays as chosen.
  applyOverrides(params, &s);
  s.window = window;
  return s;
}

namespace {
DisplayChooser gChooser = nullptr;
// In Hz, 0 when unknown; startup() sets it before setupDisplay() needs it.
std::uint32_t gDesktopRefresh = 0;
}  // namespace

void setDisplayChooser(DisplayChooser chooser) { gChooser = chooser; }

namespace {

// The main window at the device's size and shown, full screen unless refused;
// left as it is when the command line holds "-nowindow".
void fitMainWindow() {
  const gprj::APPLICATION_BASE* app = gprj::currentFrameworkBase();
  const vel::COMMAND_LINE* line = app ? app->CommandLine() : nullptr;
  if (line && line->FindArg("-nowindow") >= 0) return;
  DisplaySettings settings{};
  settings.kind = kFullSettings;
  // The size comes from the device just made, so the window matches what it reports.
  RenderDevice::get()->getDisplaySettings(&settings);
  int width = static_cast<int>(settings.width), height = static_cast<int>(settings.height);
  platform::window::resizeMainWindow(width, height);
  // A refusal is only logged; the window is still shown below, at the size already set.
  if (!settings.windowed &&
      !platform::window::setMainWindowFullScreen(width, height, static_cast<int>(gDesktopRefresh)))
    vel::kernelLog().Print(vel::MSG_WARNING, "Full screen was refused: ", platform::window::errorText(),
                           "; the game shows in a window");
  platform::window::showMainWindow(true);
}

}  // namespace

bool setupDisplay(const RenderSystemParams& params) {
  DisplaySettings settings = decideDisplaySettings(params, platform::window::mainWindow());
  if (!RenderDevice::get()->create(settings)) {
    vel::kernelLog().Print(vel::MSG_ERROR, "The render device cannot be made");
    return false;
  }
  presentThrottle().setPeriodUs(presentPeriodUs(settings.vsync, gDesktopRefresh));
  fitMainWindow();
  return true;
}

bool startup(const RenderSystemParams& params) {
  // A second call while the device exists succeeds at once, and its params have no effect.
  if (RenderDevice::exists()) return true;
  std::unique_ptr<platform::gpu::System> adapter = platform::gpu::createGlSystem();
  if (!adapter) return false;
  // The desktop query answers nothing on a display without modes; the throttle then assumes 60 Hz.
  platform::gpu::DisplayMode desktop{};
  // Read before the adapter is moved into the device facade, as the pointer is empty afterwards.
  std::uint32_t refresh = adapter->getAdapterDisplayMode(&desktop) == platform::gpu::OK ? desktop.refreshRate : 0;
  if (!cstl::Singleton<RenderDevice>::create(std::move(adapter))) return false;
  gDesktopRefresh = refresh;
  // Has to come before setupDisplay(), which reads the options the chooser may have written.
  if (gChooser) gChooser(params);
  if (!setupDisplay(params)) {
    RenderDevice::destroy();
    return false;
  }
  // The first failure skips the remaining steps, and shutdown() then takes down what was made.
  if (!ShaderManager::create() ||
      !geo::VertexLayoutSupport::create(&geo::win32::VertexAttributeDataTypesTable::instance(),
                                        &geo::win32::VertexAttributeSemanticTable::instance()) ||
      !initRenderCore()) {
    vel::kernelLog().Print(vel::MSG_ERROR, "The render core cannot be made");
    shutdown();
    return false;
  }
  // A started renderer takes back one idle mark of the application.
  if (gprj::APPLICATION_BASE* app = gprj::currentFrameworkBase()) app->ClearIdle();
  return true;
}

void shutdown() {
  MaterialSystem::destroy();
  shutdownRenderCore();
  geo::VertexLayoutSupport::destroy();
  // The shaders' programs are released while the device still exists.
  ShaderManager::destroy();
  if (!RenderDevice::exists()) return;
  RenderDevice::get()->shutdown();
  RenderDevice::destroy();
}

}  // namespace gfx::system
