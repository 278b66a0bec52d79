// A texture record and its pixel data come from scene files: whatever the
// record claims, making its device texture must never read past the data.
// Input: width and height (16-bit), format (32-bit), cube flag, level count,
// two spare bytes, then the pixel data.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/tex/device_texture.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/recording_device.h"

namespace gpu = platform::gpu;

// Reads, level after level, every byte the uploads the device was asked for
// cover, so a level past the data shows under AddressSanitizer.
void readUploads(gpu::RecordingDevice& device, gpu::TextureHandle texture, const std::vector<std::uint8_t>& pixels) {
  std::uint64_t at = 0;
  std::uint32_t sum = 0;
  for (const std::string& call : device.calls()) {
    unsigned handle, face, level, pitch;
    if (std::sscanf(call.c_str(), "loadLevel(%u, %u, %u, %u)", &handle, &face, &level, &pitch) != 4) continue;
    gpu::SurfaceDesc desc{};
    if (device.getLevelDesc(texture, level, &desc) != gpu::OK) __builtin_trap();
    bool block = desc.format == gpu::FMT_DXT1 || desc.format == gpu::FMT_DXT3 || desc.format == gpu::FMT_DXT5;
    std::uint64_t bytes = (block ? (desc.height + 3) / 4 : desc.height) * std::uint64_t{pitch};
    for (std::uint64_t i = 0; i < bytes; ++i) sum += pixels.data()[at + i];
    at += bytes;
  }
  if (sum == 0xFFFFFFFF) std::fputc(0, stderr);  // keeps the reads
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  std::uint16_t width, height;
  std::uint32_t format;
  std::memcpy(&width, data, 2);
  std::memcpy(&height, data + 2, 2);
  std::memcpy(&format, data + 4, 4);
  // Keep allocations of the fake small: the checks do not depend on the size.
  if (width > 512 || height > 512) return 0;
  std::vector<std::uint8_t> pixels(data + 12, data + size);
  gpu::RecordingDevice device;
  gfx::tex::win32::Texture texture(width, height, "fuzz", static_cast<gpu::Format>(format), data[8] != 0, data[9]);
  if (!gfx::tex::win32::createDeviceTexture(device, texture, pixels.data(), pixels.size())) return 0;
  readUploads(device, texture.deviceTexture, pixels);
  device.release(texture.deviceTexture);
  return 0;
}
