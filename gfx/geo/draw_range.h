#pragma once

#include <cstdint>

#include "gfx/geo/geometry_buffer.h"

namespace gfx::geo {

// What one draw of a loaded entity reads from its geometry buffer: the
// vertices from firstVertexByte on, and with indices the index range's
// elements from indexOffset on, whose values address the vertexCount
// vertices there. Without indices it reads 3 vertices per triangle.
struct DrawRange {
  std::uint64_t firstVertexByte = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t stride = 0;
  std::uint32_t indexOffset = 0;
  std::uint32_t indexSize = 0;  // 2, or 4 for any other value
  std::uint32_t triangleCount = 0;
};

// Whether the draw stays inside the buffers the geometry made; an entity
// whose draw would not is refused (reported once, with the entity's type;
// a range the geometry itself refused was reported there) and draws nothing. The index values are read from the raw block.
// *indexed says whether the chosen index range has a buffer.
bool checkDrawRange(const char* type, const GeometryBuffer* geometry, const DrawRange& draw, bool* indexed);

}  // namespace gfx::geo
