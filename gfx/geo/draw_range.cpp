/*
 * Decides whether a draw's vertex and index reads fit the buffers of its geometry. The tests build
 * on each other: the index range must be known to fit before its values are read, and the vertex
 * range before those values mean anything. Refusals made here are logged, while a range with bytes
 * but no buffer fails silently.
 */
#include "gfx/geo/draw_range.h"

#include <cstring>

#include "core/log/log_sink.h"

namespace gfx::geo {

namespace {

// Returns false so that a check can log and fail in one statement; a and b are the two numbers
// that clashed.
bool refuse(const char* type, const char* why, std::uint64_t a, std::uint64_t b) {
  vel::logSinkf(vel::MSG_ERROR, "gfx", "%s refused: %s (%llu, %llu)", type, why, static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return false;
}

std::uint32_t indexAt(const std::uint8_t* bytes, std::uint32_t size, std::uint64_t i) {
  if (size == 2) {
    std::uint16_t v;
    // Copied bytewise because the raw block is only a byte pointer, with no alignment promised.
    std::memcpy(&v, bytes + i * 2, sizeof v);
    return v;
  }
  std::uint32_t v;
  std::memcpy(&v, bytes + i * 4, sizeof v);
  return v;
}

}  // namespace

// *indexed turns true only at the final return, so refused and unindexed draws both leave it
// false.
bool checkDrawRange(const char* type, const GeometryBuffer* geometry, const DrawRange& draw, bool* indexed) {
  *indexed = false;
  if (!geometry) return refuse(type, "its handle names no loaded geometry buffer", 0, 0);
  if (draw.stride == 0) return refuse(type, "a vertex stride of 0", draw.vertexCount, draw.triangleCount);
  // A range that has bytes but no buffer was refused by the geometry (and
  // reported there) or by the device.
  if (geometry->vertices.size == 0) return refuse(type, "its geometry has no vertices", 0, 0);
  if (!geometry->vertices.buffer) return false;
  const std::uint64_t vertexBytes = geometry->vertices.size;
  const GeometryBufferData& range = geometry->indexRange(draw.indexSize);
  if (range.size != 0 && !range.buffer) return false;
  if (!range.buffer) {
    // Ten triangles of stride 32 from byte 64 end at 64 + 960 = 1024.
    std::uint64_t end = draw.firstVertexByte + std::uint64_t{draw.triangleCount} * 3 * draw.stride;
    if (end > vertexBytes) return refuse(type, "its triangles run past the vertex buffer", end, vertexBytes);
    return true;
  }
  std::uint64_t end = draw.firstVertexByte + std::uint64_t{draw.vertexCount} * draw.stride;
  if (end > vertexBytes) return refuse(type, "its vertices run past the vertex buffer", end, vertexBytes);
  const std::uint32_t size = indexBytes(draw.indexSize);
  // Turns the byte offset into an element number: 12 with two-byte indices gives 6, and two
  // triangles then end at byte (6 + 6) * 2 = 24.
  const std::uint64_t first = draw.indexOffset / size;
  const std::uint64_t count = std::uint64_t{draw.triangleCount} * 3;
  if ((first + count) * size > range.size)
    return refuse(type, "its indices run past the index buffer", (first + count) * size, range.size);
  const std::uint8_t* bytes = geometry->rangeBytes(range);
  for (std::uint64_t i = first; i < first + count; ++i) {
    std::uint32_t v = indexAt(bytes, size, i);
    // Index values count from the draw's first vertex, so they are held to vertexCount, whose
    // bytes were checked above.
    if (v >= draw.vertexCount) return refuse(type, "an index past its vertices", v, draw.vertexCount);
  }
  *indexed = true;
  return true;
}

}  // namespace gfx::geo
