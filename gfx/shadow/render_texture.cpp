/*
 * Carries one depth-only render target through its life: create makes it and chooses the depth to
 * clear to, begin and end bracket the scene drawn into it, and destroy releases it.
 */
#include "gfx/shadow/render_texture.h"

#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tex/texture.h"

namespace gfx {

namespace {

// A sampleable target (bit 0) with the flags the depth target always takes.
constexpr std::uint32_t kDepthTargetFlags = 0x15;

void destroyTarget(rhw::RenderTarget*& target) {
  if (!target) return;
  target->destroy();
  delete target;
  target = nullptr;
}

}  // namespace

bool RenderTexture::create(std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
  const std::uint32_t format = flags & kDepth24 ? kFormatD24S8 : kFormatD16;
  // The kReadable bit is passed on to the target unchanged; the other two flags are used up in
  // this method.
  depthTarget = rhw::createRenderTarget(width, height, format, 0, kDepthTargetFlags | (flags & kReadable));
  depthTexture = depthTarget ? depthTarget->getTextureObject() : nullptr;
  clearDepth = flags & kClearToZero ? 0.0f : 1.0f;
  return depthTarget != nullptr;
}

void RenderTexture::destroy() {
  destroyTarget(depthTarget);
  // The texture was obtained from the target just deleted, so the pointer must not outlive it.
  depthTexture = nullptr;
}

void RenderTexture::begin() {
  system::RenderDevice* device = system::RenderDevice::get();
  if (!device || !depthTarget) return;
  device->beginDepthScene(depthTarget);
  device->clear(2, 0, clearDepth, 0);
}

void RenderTexture::end() {
  if (system::RenderDevice* device = system::RenderDevice::get()) device->endScene(0);
}

}  // namespace gfx
