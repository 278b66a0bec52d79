#pragma once

#include <cstdint>

#include "platform/gpu/codes.h"

namespace gfx::tex {

// Where one mip level sits in a texture's pixel data: levels stored row by
// row without padding, block formats as rows of 4 x 4 blocks.
struct LevelLayout {
  std::uint32_t pitch;  // bytes per row (per row of blocks for DXT)
  std::uint64_t size;   // bytes of the whole level
};

// False for a format the loader does not read (A8R8G8B8, R5G6B5 and DXT1/3/5 only).
bool levelLayout(platform::gpu::Format format, std::uint32_t width, std::uint32_t height, std::uint32_t level,
                 LevelLayout* out);

// The bytes of all levels (of all six faces of a cube); false for an unread format.
bool pixelDataSize(platform::gpu::Format format, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                   bool cube, std::uint64_t* out);

}  // namespace gfx::tex
