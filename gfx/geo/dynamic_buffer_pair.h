#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

namespace gfx {

// Two buffers written in turn, so a frame writes the one the GPU is not
// drawing from; a single-buffered pair holds the same buffer twice.
struct DynamicBufferPair {
  // Locks the other buffer whole: with discard its contents are undefined,
  // without it they continue from the buffer locked before. Null (reported)
  // when the device refuses.
  void* lock(bool discard);
  void unlock(std::int32_t writeMark);
  platform::gpu::BufferHandle getCurrentBuffer() const { return buffers[current]; }
  std::int32_t getWriteMark() const { return writeMark; }
  // Releases the buffers (once when single-buffered) and empties both slots.
  void releaseBuffers(platform::gpu::Device& device);

  platform::gpu::BufferHandle buffers[2];
  std::uint32_t current = 0;
  std::uint32_t previous = 0;
  std::int32_t writeMark = 0;  // -1 while locked
  std::uint32_t elementSize = 0;
  platform::gpu::Format format = platform::gpu::FMT_UNKNOWN;
  std::uint32_t elementCount = 0;
  bool doubleBuffered = false;
};

}  // namespace gfx
