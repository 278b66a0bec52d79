/*
 * Forwards most calls to the implementation object made in the constructor, which keeps the
 * device, the targets and the settings. The viewport and clear calls go straight to the public
 * device pointer instead, which the implementation sets in create and nulls in shutdown. Outside
 * that span they reach no device.
 */
#include "gfx/device/render_device.h"

#include "gfx/device/render_device_impl.h"

namespace gfx::system {

namespace gpu = platform::gpu;

// The implementation gets a reference to an object still under construction; its constructor only
// stores it.
RenderDevice::RenderDevice(std::unique_ptr<gpu::System> system)
    : impl(std::make_unique<win32::RenderDeviceImpl>(*this, std::move(system))) {}

// Defaulted here, where RenderDeviceImpl is a complete type that unique_ptr can delete.
RenderDevice::~RenderDevice() = default;

bool RenderDevice::create(const DisplaySettings& settings) { return impl->create(settings); }

bool RenderDevice::reset(const DisplaySettings& settings) { return impl->reset(settings); }

void RenderDevice::shutdown() { impl->shutdown(); }

gpu::Result RenderDevice::present() { return impl->present(); }

std::uint32_t RenderDevice::getFrameCount() const { return impl->frameCount(); }

void RenderDevice::getDisplaySettings(DisplaySettings* settings) const { impl->getDisplaySettings(settings); }

DisplayMode RenderDevice::getDesktopMode() const { return impl->getDesktopMode(); }

void RenderDevice::enumDisplayModes(ModeCallback callback, void* user) const {
  impl->enumDisplayModes(callback, user);
}

void RenderDevice::beginScene(rhw::RenderTarget* color, rhw::RenderTarget* depth) {
  // The parameter's address serves as an array of one colour target.
  impl->beginScene(&color, 1, depth);
}

void RenderDevice::beginDepthScene(rhw::RenderTarget* depth) { impl->beginDepthScene(depth); }

void RenderDevice::endScene(std::uint32_t flags) { impl->endScene(flags); }

rhw::RenderTarget* RenderDevice::getBackBuffer() const { return impl->backBuffer(); }

rhw::RenderTarget* RenderDevice::getDepthBuffer() const { return impl->depthBuffer(); }

rhw::RenderTarget* RenderDevice::getBoundTarget(std::uint32_t slot) const { return impl->boundTarget(slot); }

rhw::RenderTarget* RenderDevice::getBoundDepthTarget() const { return impl->boundDepthTarget(); }

void RenderDevice::setViewport(const Viewport& viewport) {
  if (device) device->setViewport(viewport);
}

Viewport RenderDevice::getViewport() const {
  // Without a device the caller gets this zeroed viewport.
  Viewport viewport{};
  if (device) device->getViewport(&viewport);
  return viewport;
}

void RenderDevice::clear(std::uint32_t flags, std::uint32_t argb, float depth, std::uint32_t stencil) {
  // Bits above the three known flags are dropped, and stencil is cut to eight bits: 0x1FF becomes
  // 0xFF.
  if (device) device->clear(flags & 7u, argb, depth, stencil & 0xFFu);
}

}  // namespace gfx::system
