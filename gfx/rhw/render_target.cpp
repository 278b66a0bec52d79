/*
 * Makes, loses and remakes the device surfaces behind a render target, and copies drawn pixels
 * into textures. createRenderTarget and onDeviceReset both go through createSurfaces, so a reset
 * rebuilds from the size, format, multisample setting and flags stored in the target.
 * releaseSurfaces is the counterpart, used on device loss and in destroy. The RenderTargetSurfaces
 * record and its texture object outlive a reset; only the device handles inside them change.
 */
#include "gfx/rhw/render_target.h"

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/tex/texture.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

// Indexed by the render-target format number, so the order is fixed. Some device formats appear
// twice (indices 0 and 10 both give A8R8G8B8), so an index cannot be recovered from a device
// format.
constexpr gpu::Format kFormats[kRenderTargetFormats] = {
    gpu::FMT_A8R8G8B8,      gpu::FMT_X8R8G8B8, gpu::FMT_A2R10G10B10, gpu::FMT_G16R16,   gpu::FMT_R16F,
    gpu::FMT_A16B16G16R16,  gpu::FMT_G16R16F,  gpu::FMT_A16B16G16R16F, gpu::FMT_R32F,   gpu::FMT_G32R32F,
    gpu::FMT_A8R8G8B8,      gpu::FMT_A2R10G10B10, gpu::FMT_R5G6B5,   gpu::FMT_A1R5G5B5, gpu::FMT_A4R4G4B4,
    gpu::FMT_D24S8,         gpu::FMT_D16,
};

}  // namespace

gpu::Result copyWithFilterFallback(gpu::Device* device, gpu::SurfaceHandle source, const gpu::Rect* sourceRect,
                                   gpu::SurfaceHandle dest) {
  gpu::Result r = gpu::OK;
  // Each filter is tried only after the one before it was refused, and the first success ends the
  // loop, so at most one copy is made.
  for (gpu::TextureFilter filter : {gpu::TEXF_LINEAR, gpu::TEXF_POINT, gpu::TEXF_NONE}) {
    r = device->stretchRect(source, sourceRect, dest, nullptr, filter);
    if (r == gpu::OK) break;
  }
  return r;
}

gpu::Format toD3DFormat(std::uint32_t index) {
  return index < kRenderTargetFormats ? kFormats[index] : gpu::FMT_UNKNOWN;
}

}  // namespace gfx

namespace gfx::rhw {

namespace gpu = platform::gpu;

namespace {

struct DepthTextureFormat {
  std::uint32_t index;
  gpu::Format format;
};
// The readable depth formats, best first.
constexpr DepthTextureFormat kDepthTextureFormats[] = {
    {kFormatD24S8, gpu::FMT_INTZ},
    {kFormatD24S8, gpu::FMT_RAWZ},
    {kFormatD24S8, gpu::FMT_DF24},
    {kFormatD16, gpu::FMT_DF16},
};

bool isDepth(std::uint32_t format) { return format == kFormatD24S8 || format == kFormatD16; }

bool multisampleOf(std::uint32_t setting, gpu::MultisampleType* type) {
  switch (setting) {
    case 0: *type = gpu::MULTISAMPLE_NONE; return true;
    case 1: *type = gpu::MULTISAMPLE_2_SAMPLES; return true;
    case 2: *type = gpu::MULTISAMPLE_4_SAMPLES; return true;
    default: return false;
  }
}


// One readable depth texture: first the formats made for the index, then any.
bool createDepthTexture(gpu::Device& d, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                        gpu::TextureHandle* texture) {
  // The first pass takes only entries listed for the requested index, the second takes every
  // entry. For kFormatD16 that means DF16 first, then INTZ, RAWZ, DF24 and DF16 again, so a 16-bit
  // request can end up with a 24-bit format rather than fail.
  for (int pass = 0; pass < 2; ++pass)
    for (const DepthTextureFormat& entry : kDepthTextureFormats)
      if ((pass == 1 || entry.index == format) &&
          d.createTexture(width, height, 1, gpu::USAGE_DEPTHSTENCIL, entry.format, gpu::POOL_DEFAULT, texture) ==
              gpu::OK)
        return true;
  return false;
}

// On failure the texture is released here, so callers only have to return false.
bool levelZero(gpu::Device& d, gpu::TextureHandle texture, gpu::SurfaceHandle* surface) {
  if (d.getSurfaceLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, surface) == gpu::OK) return true;
  d.release(texture);
  return false;
}

bool createSurfaces(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t multisample,
                    std::uint32_t flags, RenderTargetSurfaces* out) {
  gpu::Device* d = system::RenderDevice::currentDevice();
  gpu::MultisampleType samples;
  gpu::Format f = toD3DFormat(format);
  // Everything that can be refused without the device is checked before the first allocation.
  if (!d || f == gpu::FMT_UNKNOWN || !multisampleOf(multisample, &samples)) return false;
  gpu::SurfaceHandle surface;
  gpu::TextureHandle texture;
  if (!(flags & kTargetTexture)) {
    gpu::Result r = isDepth(format) ? d->createDepthStencilSurface(width, height, f, samples, &surface)
                                    : d->createRenderTarget(width, height, f, samples, &surface);
    if (r != gpu::OK) return false;
  } else if (isDepth(format)) {
    // A depth texture is drawn into directly and has no separate multisampled surface to resolve
    // from, so a multisample setting is refused.
    if (samples != gpu::MULTISAMPLE_NONE) return false;
    bool made = flags & kTargetDepthTexture
                    ? createDepthTexture(*d, width, height, format, &texture)
                    : d->createTexture(width, height, 1, gpu::USAGE_DEPTHSTENCIL, f, gpu::POOL_DEFAULT, &texture) ==
                          gpu::OK;
    if (!made || !levelZero(*d, texture, &surface)) return false;
  } else if (samples == gpu::MULTISAMPLE_NONE) {
    if (d->createTexture(width, height, 1, gpu::USAGE_RENDERTARGET, f, gpu::POOL_DEFAULT, &texture) != gpu::OK ||
        !levelZero(*d, texture, &surface))
      return false;
  } else {
    // Drawn multisampled, resolved into the texture when its scene ends.
    if (d->createRenderTarget(width, height, f, samples, &surface) != gpu::OK) return false;
    if (d->createTexture(width, height, 1, gpu::USAGE_RENDERTARGET, f, gpu::POOL_DEFAULT, &texture) != gpu::OK) {
      // The surface already exists when the texture fails, and out has not been written yet, so
      // nobody else could release it.
      d->release(surface);
      return false;
    }
  }
  // Written only once every handle exists; after a failure out is as the caller passed it.
  out->surface = surface;
  out->texture = texture;
  if (out->textureObject && texture) {
    out->textureObject->deviceTexture = texture;
    // The texture is now held twice, by the record and by the texture object. The extra reference
    // pays for the two separate releases in releaseSurfaces.
    d->addRef(texture);
  }
  return true;
}

void releaseSurfaces(RenderTargetSurfaces& s) {
  gpu::Device* d = system::RenderDevice::currentDevice();
  if (d) {
    d->release(s.surface);
    d->release(s.texture);
    if (s.textureObject) d->release(s.textureObject->deviceTexture);
  }
  // The handles are cleared even without a device, so a second call has nothing stale to release.
  // The texture object itself stays, which keeps pointers from getTextureObject valid across a
  // reset.
  s.surface = {};
  s.texture = {};
  if (s.textureObject) s.textureObject->deviceTexture = {};
}

}  // namespace

RenderTarget::RenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                           std::uint32_t multisample, std::uint32_t flags, RenderTargetSurfaces* surfaces,
                           std::uint32_t origin)
    : width(width),
      height(height),
      format(format),
      multisample(multisample),
      flags(flags),
      surfaces(surfaces),
      origin(origin) {}

int RenderTarget::onDeviceLost() {
  if (surfaces) releaseSurfaces(*surfaces);
  return 0;
}

int RenderTarget::onDeviceReset() {
  if (!surfaces) return 0;
  // Only this origin has surfaces of its own to make again. The bool is turned round for the
  // caller: 0 means success, 1 means the surfaces could not be made.
  if (origin == kOriginCreated) return createSurfaces(width, height, format, multisample, flags, surfaces) ? 0 : 1;
  if (origin == kOriginBackBuffer) {
    gpu::Device* d = system::RenderDevice::currentDevice();
    // The back buffer belongs to the device, so it is fetched again rather than created;
    // onDeviceLost let go of the old one.
    if (d) d->getBackBuffer(&surfaces->surface);
  }
  return 0;
}

void RenderTarget::destroy() {
  if (surfaces) {
    releaseSurfaces(*surfaces);
    // Must follow releaseSurfaces, which still reads the texture object to release its device
    // texture.
    delete surfaces->textureObject;
    delete surfaces;
    surfaces = nullptr;
  }
  win32::DeviceLostHandler::remove(this);
}

void RenderTarget::resolve(tex::win32::Texture* texture, std::uint32_t resolveFlags) {
  gpu::Device* d = system::RenderDevice::currentDevice();
  if (!d || !texture) return;
  gpu::SurfaceHandle current, level;
  // The source is whatever is bound in slot 0, not this target's own surface, so call this while
  // the target to be copied is still bound. The handle fetched here is released at the end.
  if (d->getRenderTarget(0, &current) != gpu::OK) return;
  gpu::Rect rect = {0, 0, texture->width, texture->height};
  // The rectangle selects the source only; the copy always fills the whole level. With a 1280x720
  // target and a 512x512 texture, bit 0 shrinks the full 1280x720 image into the texture, while
  // without it the top left 512x512 pixels are copied unscaled.
  if (resolveFlags & 1) rect = {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  if (d->getSurfaceLevel(texture->deviceTexture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &level) == gpu::OK) {
    // A copy the device refuses with every filter leaves the texture as it was.
    copyWithFilterFallback(d, current, &rect, level);
    d->release(level);
  }
  d->release(current);
}

tex::win32::Texture* RenderTarget::getTextureObject() const { return surfaces ? surfaces->textureObject : nullptr; }

RenderTarget* createRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                 std::uint32_t multisample, std::uint32_t flags) {
  // An index past the table would name no format at all; refuse it before anything is made.
  if (format >= kRenderTargetFormats) return nullptr;
  // Value-initialised, so without kTargetTexture the texture object is null, which createSurfaces
  // tests and the delete below accepts.
  auto* surfaces = new RenderTargetSurfaces{};
  if (flags & kTargetTexture)
    surfaces->textureObject = new tex::win32::Texture(static_cast<std::uint16_t>(width),
                                                      static_cast<std::uint16_t>(height), "RenderTarget",
                                                      toD3DFormat(format), false, 1);
  if (!createSurfaces(width, height, format, multisample, flags, surfaces)) {
    delete surfaces->textureObject;
    delete surfaces;
    return nullptr;
  }
  return new RenderTarget(width, height, format, multisample, flags, surfaces, RenderTarget::kOriginCreated);
}

}  // namespace gfx::rhw
