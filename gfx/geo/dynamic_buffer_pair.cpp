/*
 * Hands out two buffer slots alternately for writing. Each lock flips to the other slot and,
 * unless the caller discards, copies the whole of the last one into it; unlock then stores the
 * caller's mark and closes the slot that lock chose.
 */
#include "gfx/geo/dynamic_buffer_pair.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "gfx/device/render_device.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

void* refuse(gpu::Result r) {
  vel::logSinkf(vel::MSG_ERROR, "gfx", "A dynamic buffer cannot be locked (0x%08X)", r);
  return nullptr;
}

}  // namespace

void* DynamicBufferPair::lock(bool discard) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return refuse(gpu::ERR_INVALIDCALL);
  writeMark = -1;
  previous = current;
  current ^= 1;
  void* data = nullptr;
  if (gpu::Result r = device->lock(buffers[current], 0, 0, &data, discard ? std::uint32_t{gpu::LOCK_DISCARD} : 0u); r != gpu::OK)
    return refuse(r);
  // When both slots hold one buffer, its old contents are already behind data, and a second lock
  // would hit the buffer that is still locked.
  if (discard || buffers[current] == buffers[previous]) return data;
  void* last = nullptr;
  if (gpu::Result r = device->lock(buffers[previous], 0, 0, &last, gpu::LOCK_READONLY); r != gpu::OK) {
    device->unlock(buffers[current]);
    return refuse(r);
  }
  std::memcpy(data, last, static_cast<std::size_t>(elementCount) * elementSize);
  device->unlock(buffers[previous]);
  return data;
}

void DynamicBufferPair::unlock(std::int32_t mark) {
  writeMark = mark;
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->unlock(buffers[current]);
}

void DynamicBufferPair::releaseBuffers(gpu::Device& device) {
  if (buffers[1] != buffers[0]) device.release(buffers[1]);
  device.release(buffers[0]);
  buffers[0] = buffers[1] = {};
}

}  // namespace gfx
