#include "gfx/system/render_system.h"

#include <memory>
#include <utility>

#include "app/gprj/application.h"
#include "core/vel/output.h"
#include "app/vel/command_line.h"
#include "gfx/device/frame.h"
#include "gfx/device/render_device.h"
#include "gfx/system/present_throttle.h"
#include "platform/window/window.h"

namespace gfx::system {

void RenderSystemParams::addDisplayMode(std::uint32_t modeWidth, std::uint32_t modeHeight) {
  if (displayModeCount >= kMaxStartupModes) return;
  displayModes[displayModeCount++] = {modeWidth, modeHeight};
}

DisplaySettings chooseDisplaySettings(const RenderSystemParams& params, std::uint32_t windowWidth,
                                      std::uint32_t windowHeight, std::uintptr_t window) {
  bool asked = params.width > 0 && params.height > 0;
  std::uint32_t w = asked ? static_cast<std::uint32_t>(params.width) : windowWidth;
  std::uint32_t h = asked ? static_cast<std::uint32_t>(params.height) : windowHeight;
  DisplaySettings s{};
  s.kind = kFullSettings;
  s.width = w;
  s.height = h;
  s.aspectRatio = h ? static_cast<float>(w) / static_cast<float>(h) : 0.0f;
  s.bitsPerPixel = 32;
  s.vsync = params.presentInterval < 0 ? 1 : params.presentInterval;
  s.windowed = 1;
  s.window = window;
  return s;
}

bool startup(const RenderSystemParams& params) {
  if (RenderDevice::exists()) return true;
  std::unique_ptr<platform::gpu::System> adapter = platform::gpu::createGlSystem();
  if (!adapter) return false;
  // The desktop query answers nothing on a display without modes; the throttle then assumes 60 Hz.
  platform::gpu::DisplayMode desktop{};
  std::uint32_t refresh = adapter->getAdapterDisplayMode(&desktop) == platform::gpu::OK ? desktop.refreshRate : 0;
  if (!cstl::Singleton<RenderDevice>::create(std::move(adapter))) return false;
  DisplaySettings settings =
      chooseDisplaySettings(params, static_cast<std::uint32_t>(gprj::kMainWindowWidth),
                            static_cast<std::uint32_t>(gprj::kMainWindowHeight), platform::window::mainWindow());
  if (!RenderDevice::get()->create(settings)) {
    vel::kernelLog().Print(vel::MSG_ERROR, "The render device cannot be made");
    RenderDevice::destroy();
    return false;
  }
  presentThrottle().setPeriodUs(presentPeriodUs(settings.vsync, refresh));
  return true;
}

namespace {

bool startGameRenderSystem() {
  RenderSystemParams params;
  params.presentInterval = 3;
  if (!startup(params)) return false;
  const gprj::APPLICATION_BASE* app = gprj::currentFrameworkBase();
  const vel::COMMAND_LINE* line = app ? app->CommandLine() : nullptr;
  if (!line || line->FindArg("-nowindow") < 0) platform::window::showMainWindow(true);
  return true;
}

}  // namespace

gprj::SubsystemEntry renderSystemEntry() {
  return {&startGameRenderSystem, &shutdown, &beginFrame, &endFrame, "render system init failed"};
}

void shutdown() {
  if (!RenderDevice::exists()) return;
  RenderDevice::get()->shutdown();
  RenderDevice::destroy();
}

}  // namespace gfx::system
