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
//
// DXT1/3/5 go to the device compressed when it takes them; otherwise each
// level is decoded on the way into an A8R8G8B8 texture of the same shape.
//
// With shared, the pixel data stays as it is until the device texture is
// freed, so the device keeps it, not a copy, to make the levels again after a
// lost context (decoded levels are always copied).
bool createDeviceTexture(platform::gpu::Device& device, Texture& texture, const void* pixels, std::uint64_t size,
                         bool shared = false);

// Decodes block formats even on a device that takes them (tests, measurements).
void setForceBlockDecode(bool force);
bool forceBlockDecode();

// Decodes one DXT1/3/5 level of width x height into ARGB pixels, rows of
// width; false for another format.
bool decodeBlockLevel(platform::gpu::Format format, std::uint32_t width, std::uint32_t height, const void* blocks,
                      std::uint32_t* argb);

}  // namespace gfx::tex::win32
