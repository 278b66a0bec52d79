/*
 * Turns one block of raw geometry bytes into up to three static device buffers, and finds such
 * geometry behind a data handle. The load pass resolves the block, checks each range against its
 * size and uploads the ranges that fit; undo releases what was made. A range's buffer slot is the
 * shared state: zero means there is nothing to draw from or read, and rangeBytes and undo test it
 * first.
 */
#include "gfx/geo/geometry_buffer.h"

#include <cstring>

#include "datamng/data_management.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/provider_block.h"
#include "datacompile/image/image_relocator.h"
#include "core/log/log_sink.h"
#include "gfx/geo/device_slot.h"
#include "gfx/tex/texture.h"

DATACOMPILE_REGISTER(gfx::geo::GeometryBufferData);
DATACOMPILE_REGISTER(gfx::geo::GeometryBuffer);

namespace gfx::geo {

namespace gpu = platform::gpu;

namespace {

const char* nameOf(const GeometryBuffer& buffer) {
  const char* name = buffer.raw.getName();
  return name ? name : "";
}

// The end is summed in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 with size 0x20
// would give 0x10 and pass, where here it gives 0x100000010 and is refused.
bool rangeFits(const GeometryBuffer& buffer, const GeometryBufferData& range, const char* what) {
  std::uint64_t end = std::uint64_t{range.offset} + range.size;
  if (end <= buffer.raw.getSize()) return true;
  vel::logSinkf(vel::MSG_ERROR, "gfx", "Geometry \"%s\": the %s range %u+%u runs past its block of %u bytes",
                nameOf(buffer), what, range.offset, range.size, buffer.raw.getSize());
  return false;
}

// Empty when the range is empty or the device refuses.
gpu::BufferHandle upload(gpu::Device& device, const GeometryBuffer& buffer, const GeometryBufferData& range,
                         gpu::Format indexFormat) {
  gpu::BufferHandle made;
  gpu::Result r = indexFormat == gpu::FMT_UNKNOWN
                      ? device.createVertexBuffer(range.size, gpu::USAGE_WRITEONLY, gpu::POOL_MANAGED, &made)
                      : device.createIndexBuffer(range.size, gpu::USAGE_WRITEONLY, indexFormat, gpu::POOL_MANAGED,
                                                 &made);
  if (r != gpu::OK) return {};
  void* data = nullptr;
  if (device.lock(made, 0, 0, &data, 0) != gpu::OK) {
    // The buffer has no other owner yet, so it is released here or lost.
    device.release(made);
    return {};
  }
  std::memcpy(data, static_cast<const std::uint8_t*>(buffer.raw.get()) + range.offset, range.size);
  device.unlock(made);
  return made;
}

}  // namespace

gpu::BufferHandle GeometryBufferData::deviceBuffer() const { return slotHandle<gpu::BufferHandle>(buffer); }

const std::uint8_t* GeometryBuffer::rangeBytes(const GeometryBufferData& range) const {
  if (!range.buffer) return nullptr;
  return static_cast<const std::uint8_t*>(raw.get()) + range.offset;
}

void GeometryBuffer::pass(GeometryBuffer* buffer) {
  GeometryBufferData* ranges[] = {&buffer->vertices, &buffer->indices16, &buffer->indices32};
  // Cleared before the first early return, so a failed load leaves no stale handle for undo to
  // release.
  for (GeometryBufferData* range : ranges) range->buffer = 0;
  if (!buffer->raw.isResolved() && buffer->raw.getName()) buffer->raw = datamng::loadNameSync(buffer->raw.getName());
  if (!buffer->raw.isResolved()) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Geometry \"%s\": its vertex data cannot be loaded", nameOf(*buffer));
    return;
  }
  gpu::Device* device = tex::loadDevice();
  if (!device) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Geometry \"%s\": there is no render device", nameOf(*buffer));
    return;
  }
  const char* what[] = {"vertex", "16-bit index", "32-bit index"};
  const gpu::Format formats[] = {gpu::FMT_UNKNOWN, gpu::FMT_INDEX16, gpu::FMT_INDEX32};
  for (int i = 0; i < 3; ++i) {
    // A range that is empty or does not fit is skipped by itself; the others still get their
    // buffers.
    if (ranges[i]->size == 0 || !rangeFits(*buffer, *ranges[i], what[i])) continue;
    ranges[i]->buffer = handleSlot(upload(*device, *buffer, *ranges[i], formats[i]));
  }
}

void GeometryBuffer::undo(GeometryBuffer* buffer) {
  gpu::Device* device = tex::loadDevice();
  for (GeometryBufferData* range : {&buffer->vertices, &buffer->indices16, &buffer->indices32}) {
    if (device && range->buffer) device->release(range->deviceBuffer());
    // Zeroed even without a device, so a second undo releases nothing.
    range->buffer = 0;
  }
}

const GeometryBuffer* resolveGeometry(const datamng::ExtPointerData* handle) {
  if (!handle || !handle->isResolved()) return nullptr;
  if (handle->isStatic()) return static_cast<const GeometryBuffer*>(handle->get());
  // A name may stand for any block: only the root of a relocated image of the type will do.
  const datamng::ProviderBlock* block = handle->entry()->resolveBlock();
  datacompile::ImageRelocator image;
  // The order matters: the bytes are inspected as an image only after the tag and the relocated
  // flag say they are one, and objectAt needs the image that inspect filled.
  if (!block || block->tag != datamng::kImageTag || !block->relocated || !image.inspect(block->data, block->size))
    return nullptr;
  return image.objectAt<GeometryBuffer>(std::uint64_t{block->rootOffset});
}

}  // namespace gfx::geo
