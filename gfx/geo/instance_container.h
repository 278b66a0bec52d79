#pragma once

#include <cstdint>
#include <vector>

#include "gfx/device/device_lost_resource.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/scene/render_entity.h"
#include "platform/gpu/device.h"

namespace gfx {

class InstanceProto;

// Many copies of one prototype mesh in one instanced draw: each frame the
// owner writes one record per visible copy between beginInstances and
// endInstances, and the container draws them as a render item's entity.
class InstanceContainer : public RenderEntity {
 public:
  InstanceContainer(const InstanceProto* proto, std::uint32_t maxInstances)
      : proto_(proto), maxInstances_(maxInstances) {}

  // Containers are made by their owners, never from data.
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  virtual void reservedInstanceHook();
  virtual void beginInstances() = 0;
  // Appends count records of the instance layout; the second argument is not read.
  virtual void addInstances(const void* records, const void* unused, std::uint32_t count) = 0;
  virtual void endInstances() = 0;

  const InstanceProto* prototype() const { return proto_; }
  std::uint32_t maxInstances() const { return maxInstances_; }

 protected:
  const InstanceProto* proto_;
  std::uint32_t maxInstances_;
};

namespace win32 {

// Two dynamic instance buffers of the default pool in turn, so that a frame
// is written while the GPU still reads the last one; they swap after a frame
// that wrote instances. Around a device reset both keep their contents, so
// the last frame draws again without a new begin. Records past the maximum
// are dropped, and records added outside begin and end are ignored.
class InstanceContainerImpl : public InstanceContainer, public IDeviceLostResource {
 public:
  static InstanceContainerImpl* create(const InstanceProto* proto, std::uint32_t maxInstances,
                                       const geo::VertexLayout& instanceLayout);
  InstanceContainerImpl(const InstanceProto* proto, std::uint32_t maxInstances, const geo::VertexLayout& instanceLayout);
  ~InstanceContainerImpl() override;

  void render(const SceneNode* node, const Camera& camera) override;
  void reservedInstanceHook() override;
  void beginInstances() override;
  void addInstances(const void* records, const void* unused, std::uint32_t count) override;
  void endInstances() override;
  using RenderEntity::getTypeName;

  int onDeviceLost() override;
  int onDeviceReset() override;

  std::uint32_t written() const { return written_; }
  platform::gpu::BufferHandle currentBuffer() const { return buffers_[current_]; }

 private:
  void createBuffers();
  void releaseBuffers();

  platform::gpu::DeclarationHandle declaration_;
  platform::gpu::BufferHandle buffers_[2];
  std::uint32_t current_ = 0, previous_ = 1;
  std::uint8_t* writePointer_ = nullptr;  // into the locked current buffer
  std::uint32_t written_ = 0;
  std::uint32_t stride_ = 0;
  std::vector<std::uint8_t> saved_[2];
};

}  // namespace win32
}  // namespace gfx
