/*
 * Draws many copies of a prototype mesh with one instanced call, fed by two instance buffers used
 * in turn. A frame runs beginInstances, addInstances as often as needed, endInstances, then
 * render. The write pointer marks the current buffer as locked: adding needs it set, drawing needs
 * it clear. The written count decides both how many copies are drawn and whether the next begin
 * switches buffers.
 */
#include "gfx/geo/instance_container.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/geo/vertex_declaration_cache.h"

namespace gfx {

namespace gpu = platform::gpu;

RenderEntity* InstanceContainer::createInstance(const mem::PoolRef&, datacompile::CreateContext*) { return nullptr; }

void InstanceContainer::destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  // Without a context or pool this falls back to the system default pool, the one
  // InstanceContainerImpl::create allocates from.
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  c.registerInstance(this, this);
  mem::deleteFromPool(this, c.pool(), mem::ownCodeAddress());
}

void InstanceContainer::reservedInstanceHook() {}

namespace win32 {

InstanceContainerImpl* InstanceContainerImpl::create(const InstanceProto* proto, std::uint32_t maxInstances,
                                                     const geo::VertexLayout& instanceLayout) {
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) InstanceContainerImpl(proto, maxInstances, instanceLayout);
}

InstanceContainerImpl::InstanceContainerImpl(const InstanceProto* proto, std::uint32_t maxInstances,
                                             const geo::VertexLayout& instanceLayout)
    : InstanceContainer(proto, maxInstances), stride_(instanceLayout.stride) {
  createBuffers();
  // Stream 0 is the mesh and stream 1 the instance records; render must bind its buffers in the
  // same order.
  const geo::VertexLayout streams[2] = {proto->layout, instanceLayout};
  if (VertexDeclarationCache::exists()) declaration_ = VertexDeclarationCache::get()->getDeclaration(streams, 2);
}

InstanceContainerImpl::~InstanceContainerImpl() { releaseBuffers(); }

void InstanceContainerImpl::createBuffers() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  std::uint64_t bytes = std::uint64_t{maxInstances_} * stride_;
  // A zero or oversized product leaves both buffers empty, so beginInstances gets no write pointer
  // and nothing is drawn.
  if (!device || bytes == 0 || bytes > UINT32_MAX) return;
  for (gpu::BufferHandle& b : buffers_)
    if (device->createVertexBuffer(static_cast<std::uint32_t>(bytes), gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY,
                                   gpu::POOL_DEFAULT, &b) != gpu::OK)
      b = {};
}

void InstanceContainerImpl::releaseBuffers() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (writePointer_ && device) device->unlock(buffers_[current_]);
  writePointer_ = nullptr;
  for (gpu::BufferHandle& b : buffers_) {
    if (device && b) device->release(b);
    b = {};
  }
}

void InstanceContainerImpl::beginInstances() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || DeviceLostHandler::isDeviceLost() || writePointer_) return;
  // After a frame that wrote nothing the same buffer is taken again, since no draw used it.
  if (written_ > 0) {
    previous_ = current_;
    current_ ^= 1;
  }
  written_ = 0;
  void* data = nullptr;
  if (buffers_[current_] && device->lock(buffers_[current_], 0, 0, &data, gpu::LOCK_DISCARD) == gpu::OK)
    writePointer_ = static_cast<std::uint8_t*>(data);
}

void InstanceContainerImpl::addInstances(const void* records, const void*, std::uint32_t count) {
  if (DeviceLostHandler::isDeviceLost() || !writePointer_ || !records) return;
  // written_ never exceeds maxInstances_, so the difference cannot wrap. With a maximum of 100 and
  // 90 written, a call with 20 records copies 10; later calls copy 0.
  count = std::min(count, maxInstances_ - written_);
  std::memcpy(writePointer_ + std::uint64_t{written_} * stride_, records, std::uint64_t{count} * stride_);
  written_ += count;
}

void InstanceContainerImpl::endInstances() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || DeviceLostHandler::isDeviceLost() || !writePointer_) return;
  device->unlock(buffers_[current_]);
  writePointer_ = nullptr;
}

void InstanceContainerImpl::render(const SceneNode*, const Camera&) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || DeviceLostHandler::isDeviceLost() || written_ == 0 || writePointer_ || !proto_->buffers ||
      !VertexDeclarationSetter::exists())
    return;
  VertexDeclarationSetter::get()->set(declaration_);
  device->setStreamSource(0, proto_->buffers->vertices, proto_->vertexOffset, proto_->layout.stride);
  // The indexed mesh is repeated written_ times, and stream 1 moves on one record per copy.
  device->setStreamSourceFreq(0, gpu::kStreamIndexedData | written_);
  device->setStreamSource(1, buffers_[current_], 0, stride_);
  device->setStreamSourceFreq(1, gpu::kStreamInstanceData | 1);
  device->setIndices(proto_->buffers->indices);
  // The start is an index number, not bytes: an indexOffset of 12 is index 6 with two-byte indices
  // and index 3 with four-byte ones.
  device->drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, proto_->vertexCount,
                               proto_->indexOffset / geo::indexBytes(proto_->indexSize), proto_->indexCount / 3);
  // The frequencies are device state and would otherwise carry over into later draws that are not
  // instanced.
  device->setStreamSourceFreq(0, 1);
  device->setStreamSourceFreq(1, 1);
}

void InstanceContainerImpl::reservedInstanceHook() {}

int InstanceContainerImpl::onDeviceLost() {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device) return 0;
  if (writePointer_) {
    device->unlock(buffers_[current_]);
    writePointer_ = nullptr;
  }
  // Only used for a buffer that exists, and createBuffers makes none unless this product fits 32
  // bits.
  const std::uint32_t bytes = maxInstances_ * stride_;
  for (int i = 0; i < 2; ++i) {
    void* data = nullptr;
    saved_[i].clear();
    if (buffers_[i] && device->lock(buffers_[i], 0, bytes, &data, gpu::LOCK_READONLY) == gpu::OK) {
      saved_[i].assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
      device->unlock(buffers_[i]);
    }
  }
  // Released only after the copies are taken; written_ and current_ stay, so render can draw the
  // same frame once the buffers are back.
  releaseBuffers();
  return 0;
}

int InstanceContainerImpl::onDeviceReset() {
  createBuffers();
  gpu::Device* device = system::RenderDevice::currentDevice();
  for (int i = 0; i < 2; ++i) {
    void* data = nullptr;
    if (device && buffers_[i] && !saved_[i].empty() &&
        device->lock(buffers_[i], 0, 0, &data, gpu::LOCK_DISCARD) == gpu::OK) {
      std::memcpy(data, saved_[i].data(), saved_[i].size());
      device->unlock(buffers_[i]);
    }
    // Swapping with an empty vector gives the memory back, which clear would not.
    std::vector<std::uint8_t>().swap(saved_[i]);
  }
  return 0;
}

}  // namespace win32
}  // namespace gfx
