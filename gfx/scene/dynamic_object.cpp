/*
 * Holds vertices rewritten by the CPU in one or two dynamic buffers and draws them, with or
 * without an index buffer. The write mark links the steps: lock sets it to -1, unlock replaces it
 * with the vertex count, and render draws nothing while it is negative. On device loss the written
 * bytes are copied to system memory before the buffers go, and onDeviceReset makes new buffers and
 * writes them back. Indices may have to wait until the first draw for that.
 */
#include "gfx/scene/dynamic_object.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/index_buffer_impl.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/geo/vertex_layout.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

gpu::PrimitiveType devicePrimitive(std::uint32_t type) {
  switch (type) {
    case DynamicObject::kTriangleFan: return gpu::PT_TRIANGLEFAN;
    case DynamicObject::kTriangleStrip: return gpu::PT_TRIANGLESTRIP;
    default: return gpu::PT_TRIANGLELIST;
  }
}

// A list of 10 vertices gives 3 triangles, the odd one ignored; a fan or strip of 10 gives 8. The
// test for 3 keeps the unsigned subtraction from wrapping. An unknown type gives 0, so render
// returns before devicePrimitive could treat it as a list.
std::uint32_t primitiveCount(std::uint32_t type, std::uint32_t count) {
  switch (type) {
    case DynamicObject::kTriangleList: return count / 3;
    case DynamicObject::kTriangleFan:
    case DynamicObject::kTriangleStrip: return count >= 3 ? count - 2 : 0;
    default: return 0;
  }
}

// Copies the first bytes of a buffer out; empty when there is nothing to read.
std::vector<std::uint8_t> readBack(gpu::Device& device, gpu::BufferHandle buffer, std::uint32_t bytes) {
  std::vector<std::uint8_t> copy;
  void* data = nullptr;
  if (!buffer || bytes == 0 || device.lock(buffer, 0, bytes, &data, gpu::LOCK_READONLY) != gpu::OK) return copy;
  // The pointer is valid only until the unlock, so the bytes are copied out first.
  copy.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
  device.unlock(buffer);
  return copy;
}

void writeBack(gpu::Device& device, gpu::BufferHandle buffer, std::vector<std::uint8_t>& saved) {
  void* data = nullptr;
  if (buffer && !saved.empty() && device.lock(buffer, 0, 0, &data, gpu::LOCK_DISCARD) == gpu::OK) {
    std::memcpy(data, saved.data(), saved.size());
    device.unlock(buffer);
  }
  // The saved bytes are dropped even if nothing was written, so there is one attempt only.
  // Swapping with an empty vector also frees the memory, which clear() would not.
  std::vector<std::uint8_t>().swap(saved);
}

}  // namespace

DynamicObject::DynamicObject(std::uint32_t byteSize, std::uint32_t primitiveType, std::uint32_t flags)
    : primitiveType_(primitiveType) {
  // Elements are single bytes, so elementCount is the buffer size in bytes; the vertex stride is
  // applied only later.
  vertices_.elementSize = 1;
  vertices_.elementCount = byteSize;
  vertices_.doubleBuffered = (flags & kDoubleBuffered) != 0;
  createBuffers();
}

DynamicObject::~DynamicObject() {
  if (gpu::Device* device = system::RenderDevice::currentDevice()) vertices_.releaseBuffers(*device);
}

void DynamicObject::createBuffers() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || vertices_.elementCount == 0) return;
  // Handles are collected locally and stored only when every buffer was made, so the object never
  // holds half a pair.
  gpu::BufferHandle made[2];
  for (int i = 0; i < (vertices_.doubleBuffered ? 2 : 1); ++i) {
    // lock and onDeviceLost read these buffers back, so the usage must keep them readable.
    if (gpu::Result r = device->createVertexBuffer(vertices_.elementCount, gpu::USAGE_DYNAMIC, gpu::POOL_DEFAULT,
                                                   &made[i]);
        r != gpu::OK) {
      vel::logSinkf(vel::MSG_ERROR, "gfx", "The device refused a dynamic vertex buffer of %u bytes (0x%08X)",
                    vertices_.elementCount, r);
      if (i == 1) device->release(made[0]);
      return;
    }
  }
  vertices_.buffers[0] = made[0];
  // With a single buffer both slots hold the same handle, so lock can switch slots regardless and
  // compare the two to see which case it has.
  vertices_.buffers[1] = vertices_.doubleBuffered ? made[1] : made[0];
}

void DynamicObject::setVertexLayout(const geo::VertexLayout& layout) {
  declaration_ = VertexDeclarationCache::exists() ? VertexDeclarationCache::get()->getDeclaration(layout)
                                                  : gpu::DeclarationHandle{};
  // unlock and onDeviceLost measure the buffer with this stride, so set the layout before writing
  // the vertices it describes.
  stride_ = layout.stride;
}

void* DynamicObject::lock(bool discard) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || win32::DeviceLostHandler::isDeviceLost() || !hasBuffers()) return nullptr;
  DynamicBufferPair& v = vertices_;
  // Marks the buffer as open; unlock does nothing unless it finds this value.
  v.writeMark = -1;
  v.previous = v.current;
  v.current ^= 1;
  gpu::BufferHandle next = v.buffers[v.current], last = v.buffers[v.previous];
  // Keeping one buffer locks it as it is; keeping two writes all of the new one from the old.
  bool copyForward = !discard && !(next == last);
  void* data = nullptr;
  void* kept = nullptr;
  // Discard is also right when copying forward, since the whole new buffer is overwritten below.
  // Only a single buffer whose contents must be kept is locked without it.
  if (device->lock(next, 0, 0, &data, discard || copyForward ? std::uint32_t{gpu::LOCK_DISCARD} : 0u) != gpu::OK) {
    // A failed lock leaves a count of 0 rather than -1, so nothing is drawn and a following unlock
    // is ignored.
    v.writeMark = 0;
    return nullptr;
  }
  if (!copyForward) return data;
  if (device->lock(last, 0, 0, &kept, gpu::LOCK_READONLY) != gpu::OK) {
    // The new buffer is already locked here and must be released before giving up.
    device->unlock(next);
    v.writeMark = 0;
    return nullptr;
  }
  std::memcpy(data, kept, v.elementCount);
  device->unlock(last);
  return data;
}

void DynamicObject::unlock(std::uint32_t vertexCount) {
  if (vertices_.getWriteMark() != -1) return;
  // Trusting the count would let the draw and the lost-device copy read past the buffer.
  std::uint32_t fits = stride_ ? vertices_.elementCount / stride_ : vertices_.elementCount;
  // The mark is signed and -1 means open, so the count must fit a signed 32-bit value. Before
  // that, a 1000-byte buffer at stride 32 holds 31 vertices, so a count of 40 becomes 31.
  fits = std::min<std::uint32_t>(fits, std::numeric_limits<std::int32_t>::max());
  vertices_.unlock(static_cast<std::int32_t>(std::min(vertexCount, fits)));
}

void DynamicObject::setIndexBuffer(IndexBufferImpl* indices) {
  indices_ = indices;
  // Indices saved from the former buffer must not be written into this one.
  std::vector<std::uint8_t>().swap(savedIndices_);
}

void DynamicObject::restoreIndices(gpu::Device& device) {
  // With no buffer yet the saved bytes are kept for a later call, because writeBack would drop
  // them. Testing them first also avoids touching indices_ when nothing was saved.
  if (savedIndices_.empty() || !indices_->buffers.getCurrentBuffer()) return;
  writeBack(device, indices_->buffers.getCurrentBuffer(), savedIndices_);
}

std::uint32_t DynamicObject::indexCount() const {
  std::int32_t mark = indices_->buffers.getWriteMark();
  // A negative mark means the index buffer is open for writing and counts as no indices.
  return mark < 0 ? 0 : std::min(static_cast<std::uint32_t>(mark), indices_->buffers.elementCount);
}

void DynamicObject::render(const SceneNode*, const Camera&) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  std::int32_t vertexCount = getVertexCount();
  if (!device || !hasBuffers() || vertexCount < 0 || !VertexDeclarationSetter::exists()) return;
  // With an index buffer the primitive count comes from the indices, and the vertex count only
  // gives the range they may address.
  std::uint32_t count = indices_ ? indexCount() : static_cast<std::uint32_t>(vertexCount);
  std::uint32_t primitives = primitiveCount(primitiveType_, count);
  if (primitives == 0) return;
  VertexDeclarationSetter::get()->set(declaration_);
  deviceStateHook();
  device->setStreamSource(0, vertices_.getCurrentBuffer(), 0, stride_);
  gpu::PrimitiveType type = devicePrimitive(primitiveType_);
  if (indices_) {
    // Must come before the draw: an index buffer remade after this object's reset is still without
    // its contents.
    restoreIndices(*device);
    device->setIndices(indices_->buffers.getCurrentBuffer());
    device->drawIndexedPrimitive(type, 0, 0, static_cast<std::uint32_t>(vertexCount), 0, primitives);
  } else {
    device->drawPrimitive(type, 0, primitives);
  }
}

RenderEntity* DynamicObject::createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  auto* made = new (MEM_NEW_IN(pool ? pool : mem::getSystemDefaultPool())) DynamicObject();
  if (made && context) context->registerInstance(this, made);
  return made;
}

void DynamicObject::destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  // Without a context a temporary one supplies the pool; it is declared outside the branch so that
  // it lasts until the object is freed.
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  c.registerInstance(this, this);
  // Ends the object's life, so nothing may touch a member after it.
  mem::deleteFromPool(this, c.pool(), mem::ownCodeAddress());
}

int DynamicObject::onDeviceLost() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return 0;
  std::int32_t vertexCount = getVertexCount();
  // Skips both an empty buffer and one still open, whose mark of -1 would turn into a huge size.
  if (vertexCount > 0)
    savedVertices_ = readBack(*device, vertices_.getCurrentBuffer(), static_cast<std::uint32_t>(vertexCount) * stride_);
  if (indices_)
    savedIndices_ = readBack(*device, indices_->buffers.getCurrentBuffer(), indexCount() * indices_->buffers.elementSize);
  // Comes after both copies, as the vertices can no longer be read once their buffers are gone.
  vertices_.releaseBuffers(*device);
  return 0;
}

int DynamicObject::onDeviceReset() {
  createBuffers();
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return 0;
  // Goes into the current buffer, the one render draws from and the next keeping lock copies from.
  writeBack(*device, vertices_.getCurrentBuffer(), savedVertices_);
  if (indices_) restoreIndices(*device);
  return 0;
}

}  // namespace gfx
