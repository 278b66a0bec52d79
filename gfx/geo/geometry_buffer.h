#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "platform/gpu/device.h"

namespace gfx::geo {

// One range of a geometry buffer's raw block and the device buffer made from it.
struct GeometryBufferData {
  static constexpr const char* kRttiName = "gfx::geo::GeometryBufferData";
  template <typename F>
  static void fields(F& f) {
    f(&GeometryBufferData::offset, &GeometryBufferData::size, datacompile::runtime(&GeometryBufferData::buffer));
  }

  platform::gpu::BufferHandle deviceBuffer() const;

  std::uint32_t offset = 0;  // in the raw block
  std::uint32_t size = 0;    // 0: no buffer
  std::uintptr_t buffer = 0;
};

// The vertex and index bytes of meshes: a block of named external data, cut
// into a vertex range and a 16-bit and a 32-bit index range, uploaded once at
// load into static buffers (the GPU layer makes them again after a lost
// context). A range that does not lie inside the block is refused with an
// error and gets no buffer.
struct GeometryBuffer {
  static constexpr const char* kRttiName = "gfx::geo::GeometryBuffer";
  template <typename F>
  static void fields(F& f) {
    f(&GeometryBuffer::raw, &GeometryBuffer::vertices, &GeometryBuffer::indices16, &GeometryBuffer::indices32);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(GeometryBuffer* buffer);
  static void undo(GeometryBuffer* buffer);

  // The index range of an entity's index size: 2 the 16-bit one, any other the 32-bit one.
  const GeometryBufferData& indexRange(std::uint32_t indexSize) const {
    return indexSize == 2 ? indices16 : indices32;
  }
  // The bytes of a range as they were uploaded; null when it has no buffer.
  const std::uint8_t* rangeBytes(const GeometryBufferData& range) const;

  datamng::ExtPointerData raw;
  GeometryBufferData vertices;
  GeometryBufferData indices16;
  GeometryBufferData indices32;
};

// The bytes an element of an index range takes: 2, or 4 for every other size.
inline std::uint32_t indexBytes(std::uint32_t indexSize) { return indexSize == 2 ? 2 : 4; }

// What a handle to a geometry buffer resolves to; null when unresolved or
// when the named block's root is not a geometry buffer. Static data is the
// program's own and taken as it is.
const GeometryBuffer* resolveGeometry(const datamng::ExtPointerData* handle);

}  // namespace gfx::geo
