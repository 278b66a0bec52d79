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
//              NAME.geo), the mesh's one node and the group's bounds, and
//              with a shader a material of it per group (its "DiffuseColor"
//              parameter, when it has one, the group's diffuse colour), the
//              shader's record beside them
//   NAME.FILE  raw, before the mesh image: the pixels of a group's diffuse map
//              FILE (its file name without folder or extension), A8R8G8B8
//              with mips, when the shader has a "DiffuseTexture" sampler
//   NAME.FILE.texture  image: its gfx::tex::win32::Texture record, which the
//              material's "DiffuseTexture" handle names
// The geometry alone, for a file the levels share, is NAME.raw and, under
// NAME itself, the geometry buffer image naming it.
namespace gfx {
class HWShader;
}

namespace meshc {

// The material parameters that take a group's diffuse colour and map.
inline constexpr const char* kDiffuseParam = "DiffuseColor";
inline constexpr const char* kTextureParam = "DiffuseTexture";

struct MeshSummary {
  std::uint32_t vertices = 0;
  std::uint32_t triangles = 0;
  std::uint32_t groups = 0;
  std::uint32_t indexSize = 2;
};

// False, with the reason, when the mesh cannot be written. Without a shader
// the items carry no material.
bool writeMesh(const ObjMesh& mesh, const std::string& name, tools::datafile::DataFileWriter& out,
               MeshSummary* summary, std::string* error, gfx::HWShader* shader = nullptr);
bool writeGeometry(const ObjMesh& mesh, const std::string& name, tools::datafile::DataFileWriter& out,
                   MeshSummary* summary, std::string* error);

}  // namespace meshc
