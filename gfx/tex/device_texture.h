#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx::tex::win32 {

class Texture;

// Makes the record's device texture in the managed pool and loads every level
// (of every face, in face order) straight from the pixel data. A level count
// of 0 makes the whole chain and loads nothing. Refused (reported, no device
// texture) for a format the loader does not read, a zero size, a cube that is
// not square, or levels that need more bytes than the data holds.
bool createDeviceTexture(platform::gpu::Device& device, Texture& texture, const void* pixels, std::uint64_t size);

}  // namespace gfx::tex::win32
