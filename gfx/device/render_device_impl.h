/*
 * Declares the object behind RenderDevice, which holds the adapter, the device made from it, the
 * two default targets and the state of the current scene. create must succeed before scenes can be
 * drawn, and shutdown, also run by the destructor, ends its use for good.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "gfx/device/display_settings.h"

namespace gfx::rhw {
class RenderTarget;
}
namespace gfx::system {
class RenderDevice;
}

namespace gfx::win32 {

// The render device's half that talks to the graphics layer.
class RenderDeviceImpl {
 public:
  // beginScene cuts larger counts down to this, and endScene walks this many slots.
  static constexpr std::uint32_t kMaxColorTargets = 4;

  RenderDeviceImpl(system::RenderDevice& facade, std::unique_ptr<platform::gpu::System> system);
  ~RenderDeviceImpl();
  RenderDeviceImpl(const RenderDeviceImpl&) = delete;
  RenderDeviceImpl& operator=(const RenderDeviceImpl&) = delete;

  bool create(const system::DisplaySettings& settings);
  bool reset(const system::DisplaySettings& settings);
  void shutdown();
  platform::gpu::Result present();
  // Relaxed order is enough for a bare count; it does not make other data written by the
  // presenting thread visible.
  std::uint32_t frameCount() const { return frameCount_.load(std::memory_order_relaxed); }

  void getDisplaySettings(system::DisplaySettings* settings) const;
  system::DisplayMode getDesktopMode() const;
  void enumDisplayModes(void (*callback)(void*, const system::DisplayMode&), void* user) const;

  void beginScene(rhw::RenderTarget* const* colors, std::uint32_t count, rhw::RenderTarget* depth);
  void beginDepthScene(rhw::RenderTarget* depth);
  void endScene(std::uint32_t flags);

  rhw::RenderTarget* backBuffer() const { return backBuffer_; }
  rhw::RenderTarget* depthBuffer() const { return depthBuffer_; }
  // A slot past the last one answers null instead of reading beyond the array.
  rhw::RenderTarget* boundTarget(std::uint32_t slot) const {
    return slot < kMaxColorTargets ? bound_[slot] : nullptr;
  }
  rhw::RenderTarget* boundDepthTarget() const { return boundDepth_; }

 private:
  // The sizes the back-buffer and depth wrappers are made again at.
  void resizeDefaultTargets(std::uint32_t width, std::uint32_t height);

  // The facade owns this object through impl, so the reference stays valid for its whole life.
  system::RenderDevice& facade_;
  std::unique_ptr<platform::gpu::System> system_;
  std::unique_ptr<platform::gpu::Device> device_;
  // Both default targets are owned here and deleted by shutdown.
  rhw::RenderTarget* backBuffer_ = nullptr;
  rhw::RenderTarget* depthBuffer_ = nullptr;
  // Borrowed from the caller of beginScene, who must keep the targets alive until endScene.
  rhw::RenderTarget* bound_[kMaxColorTargets] = {};
  rhw::RenderTarget* boundDepth_ = nullptr;
  // The settings last accepted by create or reset.
  system::DisplaySettings settings_{};
  // Counted by presents on any thread.
  std::atomic<std::uint32_t> frameCount_{0};
  // Set once in the constructor.
  std::uint32_t ownerThread_;
};

// The swap interval of a vsync kind.
platform::gpu::PresentInterval presentIntervalOf(std::int32_t vsync);

}  // namespace gfx::win32
