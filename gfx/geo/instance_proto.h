#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/geo/vertex_layout.h"
#include "platform/gpu/device.h"

namespace gfx {

namespace win32 {
class InstanceContainerImpl;
}

// The mesh that instanced geometry (grass tufts, rubbish) draws once per
// instance: an indexed range of a geometry buffer with its vertex layout.
// Its load pass makes the buffers record, undo frees it. A prototype whose
// triangles would read past its buffers, or that has no indices, is refused
// at load (reported once) and containers made from it draw nothing.
class InstanceProto {
 public:
  // The device buffers the prototype draws from, from the system default pool.
  struct Buffers {
    platform::gpu::BufferHandle vertices;
    platform::gpu::BufferHandle indices;
  };

  static constexpr const char* kRttiName = "gfx::InstanceProto";
  template <typename F>
  static void fields(F& f) {
    f(&InstanceProto::geometry, &InstanceProto::vertexOffset, &InstanceProto::vertexCount, &InstanceProto::unused,
      &InstanceProto::indexOffset, &InstanceProto::indexCount, &InstanceProto::indexSize, &InstanceProto::layout,
      datacompile::runtime(&InstanceProto::buffers));
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(InstanceProto* proto);
  static void undo(InstanceProto* proto) { undoFixup(proto); }
  // Frees the buffers record (nothing when there is none) and clears the slot.
  static void undoFixup(InstanceProto* proto);

  // A container of at most maxInstances instances a frame, each a record of
  // the instance layout; null when out of memory.
  win32::InstanceContainerImpl* createContainer(std::uint32_t maxInstances, const geo::VertexLayout& instanceLayout);

  datamng::ExtPointerData* geometry = nullptr;  // resolves to a geo::GeometryBuffer
  std::uint32_t vertexOffset = 0;               // bytes into the vertex range
  std::uint32_t vertexCount = 0;
  std::uint32_t unused = 0;
  std::uint32_t indexOffset = 0;  // bytes into the index range
  std::uint32_t indexCount = 0;
  std::uint32_t indexSize = 2;  // 2: the 16-bit range, any other value the 32-bit one
  geo::VertexLayout layout;
  Buffers* buffers = nullptr;  // null until loaded, and when refused
};

}  // namespace gfx
