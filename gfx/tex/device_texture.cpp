#include "gfx/tex/device_texture.h"

#include "core/log/log_sink.h"
#include "gfx/tex/level_layout.h"
#include "gfx/tex/texture.h"

namespace gfx::tex::win32 {

namespace gpu = platform::gpu;

namespace {

bool refuse(const Texture& texture, const char* why) {
  vel::logSinkf(vel::MSG_ERROR, "gfx", "Texture \"%s\" refused: %s", texture.name ? texture.name : "", why);
  return false;
}

}  // namespace

bool createDeviceTexture(gpu::Device& device, Texture& texture, const void* pixels, std::uint64_t size) {
  if (texture.width == 0 || texture.height == 0) return refuse(texture, "zero size");
  if (texture.cube && texture.width != texture.height) return refuse(texture, "a cube face that is not square");
  std::uint64_t needed = 0;
  if (!pixelDataSize(texture.format, texture.width, texture.height, texture.mipLevels, texture.cube, &needed))
    return refuse(texture, "a format that cannot be read");
  if (needed > size || (needed && !pixels)) return refuse(texture, "levels past the pixel data");
  gpu::TextureHandle made;
  gpu::Result r = texture.cube ? device.createCubeTexture(texture.width, texture.mipLevels, 0, texture.format,
                                                           gpu::POOL_MANAGED, &made)
                               : device.createTexture(texture.width, texture.height, texture.mipLevels, 0,
                                                       texture.format, gpu::POOL_MANAGED, &made);
  if (r != gpu::OK) return refuse(texture, "the device cannot make it");
  const auto* at = static_cast<const std::uint8_t*>(pixels);
  for (std::uint32_t face = 0; face < (texture.cube ? 6u : 1u); ++face) {
    for (std::uint32_t level = 0; level < texture.mipLevels; ++level) {
      LevelLayout layout;
      levelLayout(texture.format, texture.width, texture.height, level, &layout);
      if (device.loadLevel(made, static_cast<gpu::CubeFace>(face), level, at, layout.pitch) != gpu::OK) {
        device.release(made);
        return refuse(texture, "a level cannot be loaded");
      }
      at += layout.size;
    }
  }
  texture.deviceTexture = made;
  return true;
}

}  // namespace gfx::tex::win32
