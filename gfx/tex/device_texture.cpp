/*
 * Turns a texture record and its raw pixel data into a device texture. createDeviceTexture checks
 * the record and the data size first, makes the texture, then walks the data once, face by face
 * and level by level, and hands each level to the device. Block-compressed levels are decoded to
 * 32-bit pixels on the way when the device lacks support for them or a process-wide switch asks
 * for it. The record gets its handle only after the last level has loaded; a level that fails
 * before that releases the half-filled texture.
 */
#include "gfx/tex/device_texture.h"

#include <squish.h>

#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "core/log/log_sink.h"
#include "gfx/tex/level_layout.h"
#include "gfx/tex/texture.h"

namespace gfx::tex::win32 {

namespace gpu = platform::gpu;

namespace {

// Relaxed order is enough: the flag guards no other data, and createDeviceTexture reads it at most
// once per call, so all levels of one texture are treated alike.
std::atomic<bool> gForceDecode{false};

// The result is always false, so a caller can report and fail in one return statement.
bool refuse(const Texture& texture, const char* why) {
  vel::logSinkf(vel::MSG_ERROR, "gfx", "Texture \"%s\" refused: %s", texture.name ? texture.name : "", why);
  return false;
}

bool isBlockFormat(gpu::Format format) {
  return format == gpu::FMT_DXT1 || format == gpu::FMT_DXT3 || format == gpu::FMT_DXT5;
}

// Shifting a 32-bit value by 32 or more is undefined, hence the test on level. An extent stops at
// one pixel: 256 at level 9 shifts to 0 and gives 1.
std::uint32_t levelExtent(std::uint32_t size, std::uint32_t level) {
  std::uint32_t s = level < 32 ? size >> level : 0;
  return s ? s : 1;
}

}  // namespace

void setForceBlockDecode(bool force) { gForceDecode.store(force, std::memory_order_relaxed); }
bool forceBlockDecode() { return gForceDecode.load(std::memory_order_relaxed); }

bool decodeBlockLevel(gpu::Format format, std::uint32_t width, std::uint32_t height, const void* blocks,
                      std::uint32_t* argb) {
  int flags = format == gpu::FMT_DXT1   ? squish::kDxt1
              : format == gpu::FMT_DXT3 ? squish::kDxt3
              : format == gpu::FMT_DXT5 ? squish::kDxt5
                                        : 0;
  if (!flags) return false;
  auto* bytes = reinterpret_cast<squish::u8*>(argb);
  squish::DecompressImage(bytes, static_cast<int>(width), static_cast<int>(height), blocks, flags);
  // squish writes R, G, B, A bytes; A8R8G8B8 lies in memory as B, G, R, A.
  for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i) std::swap(bytes[i * 4], bytes[i * 4 + 2]);
  return true;
}

bool createDeviceTexture(gpu::Device& device, Texture& texture, const void* pixels, std::uint64_t size, bool shared) {
  if (texture.width == 0 || texture.height == 0) return refuse(texture, "zero size");
  if (texture.cube && texture.width != texture.height) return refuse(texture, "a cube face that is not square");
  std::uint64_t needed = 0;
  if (!pixelDataSize(texture.format, texture.width, texture.height, texture.mipLevels, texture.cube, &needed))
    return refuse(texture, "a format that cannot be read");
  // A record without levels needs 0 bytes, so it passes even with a null pointer.
  if (needed > size || (needed && !pixels)) return refuse(texture, "levels past the pixel data");
  bool decode = isBlockFormat(texture.format) && (forceBlockDecode() || !device.caps().blockCompression);
  gpu::Format madeFormat = decode ? gpu::FMT_A8R8G8B8 : texture.format;
  gpu::TextureHandle made;
  gpu::Result r = texture.cube ? device.createCubeTexture(texture.width, texture.mipLevels, 0, madeFormat,
                                                           gpu::POOL_MANAGED, &made)
                               : device.createTexture(texture.width, texture.height, texture.mipLevels, 0, madeFormat,
                                                       gpu::POOL_MANAGED, &made);
  if (r != gpu::OK) return refuse(texture, "the device cannot make it");
  const auto* at = static_cast<const std::uint8_t*>(pixels);
  std::vector<std::uint32_t> decoded;
  for (std::uint32_t face = 0; face < (texture.cube ? 6u : 1u); ++face) {
    for (std::uint32_t level = 0; level < texture.mipLevels; ++level) {
      LevelLayout layout;
      // The result needs no check here, because pixelDataSize has already accepted the same format
      // for each level.
      levelLayout(texture.format, texture.width, texture.height, level, &layout);
      const void* source = at;
      std::uint32_t pitch = layout.pitch;
      if (decode) {
        std::uint32_t w = levelExtent(texture.width, level), h = levelExtent(texture.height, level);
        try {
          // Later levels are never larger than the first, so the buffer allocates once and is then
          // reused for the other levels and faces.
          decoded.resize(std::size_t{w} * h);
        } catch (const std::bad_alloc&) {
          device.release(made);
          return refuse(texture, "no memory to decode a level");
        }
        decodeBlockLevel(texture.format, w, h, at, decoded.data());
        source = decoded.data();
        pitch = w * 4;
      }
      auto cubeFace = static_cast<gpu::CubeFace>(face);
      // The decode buffer is overwritten by the next level and dies with this call, so only levels
      // read straight from the pixel data may be shared.
      gpu::Result loaded = shared && !decode ? device.loadLevelShared(made, cubeFace, level, source, pitch)
                                             : device.loadLevel(made, cubeFace, level, source, pitch);
      if (loaded != gpu::OK) {
        device.release(made);
        return refuse(texture, "a level cannot be loaded");
      }
      // Moves by the stored size even when the level was decoded: an 8 x 8 DXT1 level advances 32
      // bytes although 256 bytes went to the device.
      at += layout.size;
    }
  }
  texture.deviceTexture = made;
  return true;
}

}  // namespace gfx::tex::win32
