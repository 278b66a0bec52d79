/*
 * Works out how many bytes a mip level, or a whole set of levels, takes in tightly packed pixel
 * data. Code that walks the data by each level's size ends exactly at the total computed here.
 */
#include "gfx/tex/level_layout.h"

#include <algorithm>

namespace gfx::tex {

namespace gpu = platform::gpu;

namespace {

// Bytes per pixel; for the block formats per four pixels of a block row.
std::uint32_t bytesPerUnit(gpu::Format format) {
  switch (format) {
    case gpu::FMT_A8R8G8B8: return 4;
    case gpu::FMT_R5G6B5: return 2;
    // A 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT3 and DXT5; spread over its four columns
    // that is 2 and 4.
    case gpu::FMT_DXT1: return 2;
    case gpu::FMT_DXT3:
    case gpu::FMT_DXT5: return 4;
    default: return 0;
  }
}

bool isBlockFormat(gpu::Format format) {
  return format == gpu::FMT_DXT1 || format == gpu::FMT_DXT3 || format == gpu::FMT_DXT5;
}

}  // namespace

bool levelLayout(gpu::Format format, std::uint32_t width, std::uint32_t height, std::uint32_t level,
                 LevelLayout* out) {
  std::uint32_t unit = bytesPerUnit(format);
  if (unit == 0) return false;
  std::uint64_t w = std::max<std::uint64_t>(1, level < 32 ? width >> level : 0);
  std::uint64_t h = std::max<std::uint64_t>(1, level < 32 ? height >> level : 0);
  bool block = isBlockFormat(format);
  if (block) {
    w = (w + 3) / 4 * 4;
    h = (h + 3) / 4 * 4;
  }
  std::uint64_t pitch = w * unit;
  out->pitch = static_cast<std::uint32_t>(pitch);
  // A block pitch covers four pixel rows, hence the division. A 10 x 6 DXT5 level rounds up to 12
  // x 8, has a pitch of 48 and takes 8 * 48 / 4 = 96 bytes.
  out->size = h * pitch / (block ? 4 : 1);
  return true;
}

bool pixelDataSize(gpu::Format format, std::uint32_t width, std::uint32_t height, std::uint32_t levels, bool cube,
                   std::uint64_t* out) {
  std::uint64_t face = 0;
  for (std::uint32_t i = 0; i < levels; ++i) {
    LevelLayout layout;
    if (!levelLayout(format, width, cube ? width : height, i, &layout)) return false;
    face += layout.size;
  }
  *out = face * (cube ? 6 : 1);
  return true;
}

}  // namespace gfx::tex
