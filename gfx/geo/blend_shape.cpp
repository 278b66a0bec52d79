/*
 * Blends a base shape with weighted targets into tightly packed float records, one per vertex, and
 * registers the shape types. The kind selects one of three template instantiations, so the vertex
 * loop needs no run-time test of it. Each vector is accumulated in a Sum, whose put returns the
 * place for the next one.
 */
#include "gfx/geo/blend_shape.h"

#include <cmath>

DATACOMPILE_REGISTER(gfx::BlendShapeData);
DATACOMPILE_REGISTER(gfx::BlendShapeVector);

namespace gfx::geo {

namespace {

struct Sum {
  float x, y, z;
  explicit Sum(const BlendShapeVector& v) : x(v.x), y(v.y), z(v.z) {}
  void add(float w, const BlendShapeVector& v) { x += w * v.x, y += w * v.y, z += w * v.z; }
  float* put(float* out, bool unit) const {
    float s = 1;
    if (unit) {
      float length = std::sqrt(x * x + y * y + z * z);
      // Guards the division: (0, 3, 4) becomes (0, 0.6, 0.8), while a zero vector is written
      // unchanged.
      if (length > 0) s = 1 / length;
    }
    out[0] = x * s, out[1] = y * s, out[2] = z * s;
    return out + 3;
  }
};

// Every target once per vertex with all the kind's channels together.
template <bool Normals, bool Frame>
void morph(const BlendShapeData& base, const BlendShapeData* targets, const float* weights, std::uint32_t targetCount,
           std::uint32_t vertexCount, float* out) {
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    Sum p(base.positions[v]);
    // Arrays the kind does not use may be null, so the unused sums start from the positions and
    // are never written.
    Sum n(Normals ? base.normals[v] : base.positions[v]);
    Sum t(Frame ? base.tangents[v] : base.positions[v]);
    Sum b(Frame ? base.binormals[v] : base.positions[v]);
    for (std::uint32_t k = 0; k < targetCount; ++k) {
      const BlendShapeData& shape = targets[k];
      const float w = weights[k];
      // Targets hold offsets, not complete shapes: base 1, weight 0.5 and target 4 give 3.
      p.add(w, shape.positions[v]);
      if constexpr (Normals) n.add(w, shape.normals[v]);
      if constexpr (Frame) {
        t.add(w, shape.tangents[v]);
        b.add(w, shape.binormals[v]);
      }
    }
    // Positions stay as summed; the frame vectors are made unit length again.
    out = p.put(out, false);
    if constexpr (Normals) out = n.put(out, true);
    if constexpr (Frame) {
      out = t.put(out, true);
      out = b.put(out, true);
    }
  }
}

}  // namespace

// The caller provides vertexCount entries in each array the kind reads and vertexCount strides at
// out; 100 vertices with normals take 2400 bytes.
void morphVertices(std::uint32_t kind, const BlendShapeData& base, const BlendShapeData* targets,
                   const float* weights, std::uint32_t targetCount, std::uint32_t vertexCount, float* out) {
  switch (kind) {
    case kMorphPositions: return morph<false, false>(base, targets, weights, targetCount, vertexCount, out);
    case kMorphPositionsNormals: return morph<true, false>(base, targets, weights, targetCount, vertexCount, out);
    default: return morph<true, true>(base, targets, weights, targetCount, vertexCount, out);
  }
}

}  // namespace gfx::geo
