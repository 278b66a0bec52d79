/*
 * Creates an index buffer, or two to be written in turn, and makes them again after a device
 * reset. create validates the request and stores size, format and buffering in the pair before
 * createBuffers reads them; the reset path calls createBuffers again with those same stored
 * values. The buffers' contents are not saved, so they must be written again after a reset.
 */
#include "gfx/geo/index_buffer_impl.h"

#include "core/log/log_sink.h"
#include "gfx/device/render_device.h"

namespace gfx {

namespace gpu = platform::gpu;

std::unique_ptr<IndexBufferImpl> IndexBufferImpl::create(std::uint32_t elementCount, std::uint32_t kind,
                                                         bool doubleBuffered) {
  if (kind != kIndex16 && kind != kIndex32) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Index buffer kind %u is unknown", kind);
    return nullptr;
  }
  std::uint32_t size = kind == kIndex16 ? 2 : 4;
  // createBuffers multiplies in 32 bits and relies on this bound: 0x40000000 four-byte indices
  // make 0x100000000 bytes, one past the limit, which would wrap to 0.
  if (static_cast<std::uint64_t>(elementCount) * size > 0xFFFFFFFFu) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "An index buffer of %u indices is too large", elementCount);
    return nullptr;
  }
  std::unique_ptr<IndexBufferImpl> buffer(new IndexBufferImpl);
  buffer->buffers.elementSize = size;
  buffer->buffers.format = kind == kIndex16 ? gpu::FMT_INDEX16 : gpu::FMT_INDEX32;
  buffer->buffers.elementCount = elementCount;
  buffer->buffers.doubleBuffered = doubleBuffered;
  if (!buffer->createBuffers()) return nullptr;
  return buffer;
}

IndexBufferImpl::~IndexBufferImpl() {
  if (gpu::Device* device = system::RenderDevice::currentDevice()) buffers.releaseBuffers(*device);
}

bool IndexBufferImpl::createBuffers() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return false;
  std::uint32_t length = buffers.elementSize * buffers.elementCount;
  gpu::BufferHandle made[2];
  for (int i = 0; i < (buffers.doubleBuffered ? 2 : 1); ++i) {
    if (gpu::Result r = device->createIndexBuffer(length, gpu::USAGE_DYNAMIC, buffers.format, gpu::POOL_DEFAULT,
                                                  &made[i]);
        r != gpu::OK) {
      vel::logSinkf(vel::MSG_ERROR, "gfx", "The device refused an index buffer of %u bytes (0x%08X)", length, r);
      // made[0] is not in the pair yet, so no later releaseBuffers would free it.
      if (i == 1) device->release(made[0]);
      return false;
    }
  }
  buffers.buffers[0] = made[0];
  buffers.buffers[1] = buffers.doubleBuffered ? made[1] : made[0];
  return true;
}

int IndexBufferImpl::onDeviceLost() {
  if (gpu::Device* device = system::RenderDevice::currentDevice()) buffers.releaseBuffers(*device);
  return 0;
}

int IndexBufferImpl::onDeviceReset() {
  createBuffers();
  return 0;
}

}  // namespace gfx
