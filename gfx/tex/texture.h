#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx::tex {

// A texture as materials name it: its size and name.
class Texture {
 public:
  Texture(std::uint16_t width, std::uint16_t height, const char* name) : width(width), height(height), name(name) {}
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::uint16_t width;
  std::uint16_t height;
  const char* name;
};

namespace win32 {

// The texture with what the device needs: the format, the cube flag, the mip
// level count and the device texture, empty until made.
class Texture : public tex::Texture {
 public:
  Texture(std::uint16_t width, std::uint16_t height, const char* name, platform::gpu::Format format, bool cube,
          std::uint8_t mipLevels)
      : tex::Texture(width, height, name), format(format), cube(cube ? 1 : 0), mipLevels(mipLevels) {}

  platform::gpu::Format format;
  std::uint8_t cube;
  std::uint8_t mipLevels;
  platform::gpu::TextureHandle deviceTexture;
};

}  // namespace win32

// The device texture of a texture; empty for none.
platform::gpu::TextureHandle getDeviceTexture(const tex::Texture* texture);

}  // namespace gfx::tex
