#pragma once

#include <cstdint>
#include <vector>

#include "gfx/geo/blend_shape.h"
#include "gfx/geo/render_morphed_geometry.h"
#include "gfx/tests/geometry_fixture.h"

namespace gfx::testing {

// A morphed quad beside a static stream of colours: the base shape covers the
// left half of the target, target 0 moves it onto the right half, target 1
// up by a quarter. Normals point along +z in the base and along +x in target 0.
struct MorphedQuad {
  struct StaticVertex {
    std::uint32_t argb;
    float u, v;
  };

  static BlendShapeVector vec(float x, float y, float z) { return {x, y, z, 0}; }

  explicit MorphedQuad(std::uint32_t argb) {
    const float corners[4][2] = {{-1, 1}, {0, 1}, {-1, -1}, {0, -1}};
    for (int v = 0; v < 4; ++v) {
      statics.push_back({argb, 0, 0});
      vectors[0][v] = vec(corners[v][0], corners[v][1], 0.5f);
      vectors[1][v] = vec(1, 0, 0);
      vectors[4][v] = vec(1, 0, 0);
      vectors[5][v] = vec(0, -1, 1);
      vectors[8][v] = vec(0, 0.5f, 0);
    }
    for (int v = 0; v < 4; ++v) {
      vectors[2][v] = vec(0, 0, 1);  // base normals
      vectors[3][v] = vec(0, 1, 0);  // base binormals, tangents below
      vectors[11][v] = vec(0, 0, 1);
    }
    shapes[0] = {vectors[0], vectors[2], vectors[3], vectors[1], 4};
    shapes[1] = {vectors[4], vectors[5], vectors[6], vectors[7], 4};
    shapes[2] = {vectors[8], vectors[9], vectors[10], vectors[11], 4};
    morph.vertexCount = 4;
    morph.staticStride = sizeof(StaticVertex);
    morph.indexSize = 2;
    morph.indexCount = 6;
    morph.triangleCount = 2;
    morph.weights = weights;
    morph.targetCount = 2;
    morph.baseShape = &shapes[0];
    morph.targets = &shapes[1];
    morph.staticLayout.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor);
    morph.staticLayout.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2);
  }

  // The static stream and the indices become the mesh's geometry, which the morph names.
  bool load(MeshImages& mesh) {
    mesh.setSource(statics, {0, 1, 2, 2, 1, 3});
    mesh.layout = morph.staticLayout;
    morph.geometry = &mesh.handle;
    if (!mesh.load([&](datacompile::ImageWriter& w) { w.add(&morph); })) return false;
    loaded = mesh.loaded(&morph);
    return loaded != nullptr;
  }

  std::vector<StaticVertex> statics;
  BlendShapeVector vectors[12][4];
  BlendShapeData shapes[3];
  float weights[2] = {0, 0};
  win32::RenderMorphedGeometry morph;
  win32::RenderMorphedGeometry* loaded = nullptr;
};

}  // namespace gfx::testing
