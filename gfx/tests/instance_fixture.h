#pragma once

#include <cstdint>
#include <vector>

#include "gfx/geo/instance_proto.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/tests/geometry_fixture.h"

namespace gfx::testing {

// A grass tuft: a quad of MeshVertex, its indices after two unused ones, as a
// prototype in the mesh's image. Instances carry a clip-space offset.
struct TuftPrototype {
  struct Instance {
    float dx, dy, dz;
  };

  TuftPrototype(float left, float top, float right, float bottom, std::uint32_t argb) {
    addQuad(vertices, left, top, right, bottom, argb);
    proto.vertexCount = 4;
    proto.indexOffset = 4;
    proto.indexCount = 6;
    proto.indexSize = 2;
    proto.layout = meshVertexLayout();
    instanceLayout.addAttribute(geo::kSemanticTexCoord, 1, geo::kTypeFloat3);
  }

  bool load(MeshImages& mesh) {
    mesh.setSource(vertices, {7, 7, 0, 1, 2, 2, 1, 3});
    mesh.entity.indexOffset = 4;
    mesh.entity.triangleCount = 2;
    proto.geometry = &mesh.handle;
    if (!mesh.load([&](datacompile::ImageWriter& w) { w.add(&proto); })) return false;
    loaded = mesh.loaded(&proto);
    return loaded != nullptr;
  }

  std::vector<MeshVertex> vertices;
  InstanceProto proto;
  InstanceProto* loaded = nullptr;
  geo::VertexLayout instanceLayout;
};

}  // namespace gfx::testing
