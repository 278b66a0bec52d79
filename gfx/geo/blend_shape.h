#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"

namespace gfx {

// A per-vertex vector of a shape.
struct BlendShapeVector {
  static constexpr const char* kRttiName = "gfx::BlendShapeVector";
  template <typename F>
  static void fields(F& f) {
    f(&BlendShapeVector::x, &BlendShapeVector::y, &BlendShapeVector::z, &BlendShapeVector::unused);
  }
  float x = 0, y = 0, z = 0, unused = 0;
};

// One shape of a morph: per vertex a position, normal, binormal and tangent
// of four floats each (the fourth unused), every array vertexCount entries
// long, so that the image's checks hold each array to the count.
struct BlendShapeData {
  static constexpr const char* kRttiName = "gfx::BlendShapeData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&BlendShapeData::positions, &BlendShapeData::vertexCount),
      datacompile::counted(&BlendShapeData::normals, &BlendShapeData::vertexCount),
      datacompile::counted(&BlendShapeData::binormals, &BlendShapeData::vertexCount),
      datacompile::counted(&BlendShapeData::tangents, &BlendShapeData::vertexCount), &BlendShapeData::vertexCount);
  }

  BlendShapeVector* positions = nullptr;
  BlendShapeVector* normals = nullptr;
  BlendShapeVector* binormals = nullptr;
  BlendShapeVector* tangents = nullptr;
  std::uint32_t vertexCount = 0;
};

namespace geo {

// What the morph blends, per vertex v and target k: base + sum of w[k] x target[k].
enum MorphKind : std::uint32_t {
  kMorphPositions = 0,              // positions (12 bytes a vertex)
  kMorphPositionsNormals = 1,       // and normals, renormalised (24)
  kMorphPositionsNormalsFrame = 2,  // and tangents and binormals, renormalised (48)
};
inline constexpr std::uint32_t kMorphStrides[3] = {12, 24, 48};

// Writes vertexCount records of three-float vectors at the kind's stride:
// position, then normal, tangent, binormal as the kind has them. The targets
// are summed in array order. A normal that sums to zero stays zero.
void morphVertices(std::uint32_t kind, const BlendShapeData& base, const BlendShapeData* targets,
                   const float* weights, std::uint32_t targetCount, std::uint32_t vertexCount, float* out);

}  // namespace geo
}  // namespace gfx
