#pragma once

#include <string>

#include "tools/datafile/data_file_writer.h"
#include "tools/meshc/obj_mesh.h"

// The blocks a mesh becomes, in the order the loader needs them:
//   NAME.raw   raw: the vertices (position, normal, texture coordinate; 32
//              bytes each), then every group's indices, 16-bit below 65,536
//              vertices, else 32-bit
//   NAME.geo   image: its gfx::geo::GeometryBuffer, naming NAME.raw
//   NAME.mesh  image, rooted at its gfx::geo::MeshItems (pointers to render
//              items, gfx::RenderItemData): one per material group, each with a
//              gfx::win32::RenderStaticGeometry over its range (naming
//              NAME.geo), the mesh's one node and the group's bounds
namespace meshc {

struct MeshSummary {
  std::uint32_t vertices = 0;
  std::uint32_t triangles = 0;
  std::uint32_t groups = 0;
  std::uint32_t indexSize = 2;
};

// False, with the reason, when the mesh cannot be written.
bool writeMesh(const ObjMesh& mesh, const std::string& name, tools::datafile::DataFileWriter& out,
               MeshSummary* summary, std::string* error);

}  // namespace meshc
