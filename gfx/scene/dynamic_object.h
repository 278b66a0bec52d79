#pragma once

#include <cstdint>
#include <vector>

#include "gfx/device/device_lost_resource.h"
#include "gfx/geo/dynamic_buffer_pair.h"
#include "gfx/scene/render_entity.h"
#include "platform/gpu/device.h"

namespace gfx {

class IndexBufferImpl;
namespace geo {
class VertexLayout;
}

// Geometry the game rewrites every frame (wheel traces and the like), its
// vertices already in world space: lock, write, unlock with the count
// written, drawn by the pass. The vertex buffers are dynamic buffers of the
// default pool, two in turn when asked for, so a frame never waits for the
// one the GPU still draws; around a device reset the written vertices (and
// indices) are saved and written back.
class DynamicObject : public RenderEntity, public win32::IDeviceLostResource {
 public:
  // Its own numbering, not the polygon renderer's.
  static constexpr std::uint32_t kTriangleList = 0;
  static constexpr std::uint32_t kTriangleFan = 1;
  static constexpr std::uint32_t kTriangleStrip = 2;
  // Creation flag: two buffers alternate.
  static constexpr std::uint32_t kDoubleBuffered = 1;

  // A buffer the device refuses leaves the object without buffers (reported):
  // it then locks nothing and draws nothing.
  DynamicObject(std::uint32_t byteSize, std::uint32_t primitiveType, std::uint32_t flags);
  ~DynamicObject() override;

  // The declaration from the renderer's declaration cache, one stream.
  void setVertexLayout(const geo::VertexLayout& layout);
  // Where to write the next frame's vertices: with discard the buffer's
  // contents are undefined, without they continue from the last frame's.
  // Null while the device is lost and when there are no buffers.
  void* lock(bool discard);
  // A count past what the buffer holds at the stride is cut to that.
  void unlock(std::uint32_t vertexCount);
  // An optional index buffer, not owned; its write mark is the count of indices drawn.
  void setIndexBuffer(IndexBufferImpl* indices);

  // The vertices as they are: node and camera are not used.
  void render(const SceneNode* node, const Camera& camera) override;
  // An empty object without buffers, from the pool.
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  // Frees this object into the context's pool.
  void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;

  // "gfx::RenderEntity": the type has no name of its own. The device-lost
  // type stays reachable through that base.
  using RenderEntity::getTypeName;

  int onDeviceLost() override;
  int onDeviceReset() override;

  // -1 between lock and unlock.
  std::int32_t getVertexCount() const { return vertices_.getWriteMark(); }
  bool hasBuffers() const { return static_cast<bool>(vertices_.buffers[0]); }
  platform::gpu::BufferHandle getCurrentBuffer() const { return vertices_.getCurrentBuffer(); }

 private:
  DynamicObject() = default;
  void createBuffers();
  std::uint32_t indexCount() const;
  // The saved indices wait for their buffer: an index buffer made after
  // this object is made again only after it, so the first draw writes them.
  void restoreIndices(platform::gpu::Device& device);

  std::uint32_t primitiveType_ = kTriangleList;
  // The buffers, current and previous index, the byte size and the count written.
  DynamicBufferPair vertices_;
  std::uint32_t stride_ = 0;
  platform::gpu::DeclarationHandle declaration_;
  IndexBufferImpl* indices_ = nullptr;
  std::vector<std::uint8_t> savedVertices_;
  std::vector<std::uint8_t> savedIndices_;
};

}  // namespace gfx
