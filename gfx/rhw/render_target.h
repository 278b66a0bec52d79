#pragma once

#include <cstdint>

#include "gfx/device/device_lost_resource.h"
#include "platform/gpu/device.h"

namespace gfx::tex::win32 {
class Texture;
}

namespace gfx {

// Render-target format indices 0 to 16; 15 and 16 are the depth formats.
inline constexpr std::uint32_t kRenderTargetFormats = 17;
inline constexpr std::uint32_t kFormatD24S8 = 15;
inline constexpr std::uint32_t kFormatD16 = 16;

// The device format of an index; FMT_UNKNOWN past the table.
platform::gpu::Format toD3DFormat(std::uint32_t index);

// Copies a target into a texture level, filtered linearly where the device
// can, else by point, else unfiltered; the last answer when all three fail.
platform::gpu::Result copyWithFilterFallback(platform::gpu::Device* device, platform::gpu::SurfaceHandle source,
                                             const platform::gpu::Rect* sourceRect, platform::gpu::SurfaceHandle dest);

}  // namespace gfx

namespace gfx::rhw {

// What a target binds and samples; owned by its render target.
struct RenderTargetSurfaces {
  platform::gpu::SurfaceHandle surface;  // bound as colour or depth target
  // Level 0 is the surface, or for a multisampled target the texture it resolves into.
  platform::gpu::TextureHandle texture;
  tex::win32::Texture* textureObject;  // with flags bit 0, else null
};

// Creation flags.
inline constexpr std::uint32_t kTargetTexture = 0x1;       // owns a texture that can be sampled
inline constexpr std::uint32_t kTargetDepthTexture = 0x2;  // with a depth format: a readable depth format

// One surface the renderer draws into, made again after every device reset.
class RenderTarget : public win32::IDeviceLostResource {
 public:
  static constexpr std::uint32_t kOriginCreated = 0x9920;
  static constexpr std::uint32_t kOriginBackBuffer = 0x9921;

  RenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t multisample,
               std::uint32_t flags, RenderTargetSurfaces* surfaces, std::uint32_t origin);

  int onDeviceLost() override;
  int onDeviceReset() override;

  // Releases the surfaces and the texture object and leaves the device-lost
  // list; the owner deletes the target afterwards.
  void destroy();
  // Copies the current first colour target into level 0 of the texture: a
  // rectangle of the texture's size, or with flags bit 0 of this target's.
  void resolve(tex::win32::Texture* texture, std::uint32_t flags);
  tex::win32::Texture* getTextureObject() const;

  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t format;
  std::uint32_t multisample;  // 0 none, 1 two samples, 2 four
  std::uint32_t flags;
  RenderTargetSurfaces* surfaces;
  std::uint32_t origin;
};

// Null with nothing allocated for an unknown format or multisample setting,
// multisampling on a depth texture, or surfaces the device cannot make.
RenderTarget* createRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                 std::uint32_t multisample, std::uint32_t flags);

}  // namespace gfx::rhw
