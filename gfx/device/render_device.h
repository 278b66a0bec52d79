#pragma once

#include <cstdint>
#include <memory>

#include "core/cstl/singleton.h"
#include "gfx/device/display_settings.h"

namespace gfx::win32 {
class RenderDeviceImpl;
}
namespace gfx::rhw {
class RenderTarget;
}

namespace gfx::system {

// The program's one graphics device, reached by all renderer code through
// RenderDevice::get()->device (made by cstl::Singleton<RenderDevice>::create
// with the adapter, whose name the member create hides). It owns the back buffer and the default depth
// buffer as render targets, the targets of the current scene, the frame
// counter and the device-lost cycle.
class RenderDevice : public cstl::Singleton<RenderDevice> {
 public:
  using ModeCallback = void (*)(void* user, const DisplayMode& mode);

  // The adapter is in use from here on (desktop mode, mode list); the device is not made yet.
  explicit RenderDevice(std::unique_ptr<platform::gpu::System> system);
  ~RenderDevice();
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  bool create(const DisplaySettings& settings);
  // New size or vsync: releases every device-lost resource, resets, restores.
  bool reset(const DisplaySettings& settings);
  void shutdown();
  // Presents and, on the owner thread, takes the device through loss and reset.
  platform::gpu::Result present();
  std::uint32_t getFrameCount() const;

  // A kind-1 record receives the whole record; any other the short one, with kind 0.
  void getDisplaySettings(DisplaySettings* settings) const;
  DisplayMode getDesktopMode() const;
  // Every usable full-screen mode; a resolution may come more than once.
  void enumDisplayModes(ModeCallback callback, void* user) const;

  // The colour target is required, the depth target optional.
  void beginScene(rhw::RenderTarget* color, rhw::RenderTarget* depth);
  // A scene that draws into the depth target alone, with no colour target
  // bound; the viewport covers the depth target.
  void beginDepthScene(rhw::RenderTarget* depth);
  // Flags bit 0 leaves multisampled targets unresolved.
  void endScene(std::uint32_t flags);

  rhw::RenderTarget* getBackBuffer() const;
  rhw::RenderTarget* getDepthBuffer() const;
  // Null outside a scene, and in every slot of a depth scene.
  rhw::RenderTarget* getBoundTarget(std::uint32_t slot) const;
  rhw::RenderTarget* getBoundDepthTarget() const;

  void setViewport(const Viewport& viewport);
  Viewport getViewport() const;
  // Flags: 1 colour, 2 depth, 4 stencil; the colour is ARGB.
  void clear(std::uint32_t flags, std::uint32_t argb, float depth, std::uint32_t stencil);

  platform::gpu::Device* device = nullptr;  // null until create succeeds
  // The device of the one render device; null when there is none.
  static platform::gpu::Device* currentDevice() { return exists() ? get()->device : nullptr; }
  std::unique_ptr<win32::RenderDeviceImpl> impl;
};

}  // namespace gfx::system
