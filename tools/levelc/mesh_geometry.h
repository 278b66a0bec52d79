#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/types/vector4.h"
#include "tools/meshc/obj_mesh.h"

// The data file a level mesh's entities draw from, beside the scene: a raw
// block NAME.raw of every object's vertices about its node (32 bytes each:
// position, normal, texture coordinate), then each material group's indices
// counted from its object's first vertex, and the image NAME of the
// gfx::geo::GeometryBuffer over it.
namespace levelc {

// Where one material group of one object lies in the block.
struct GroupRange {
  std::uint32_t vertexOffset;  // bytes into the vertex range
  std::uint32_t vertexCount;
  std::uint32_t indexOffset;   // bytes into the index range
  std::uint32_t indexCount;
};

struct MeshGeometry {
  std::vector<std::uint8_t> file;
  std::uint32_t stride = 0;
  std::uint32_t indexSize = 2;  // 2 while every object has fewer than 65,536 vertices, else 4
  std::vector<std::vector<GroupRange>> groups;  // per object, per group
};

// False with the reason when the objects do not fit one block. centres[i]
// is the place of object i's node.
bool buildMeshGeometry(const std::vector<meshc::ObjObject>& objects, const std::vector<math::Vector4>& centres,
                       const std::string& name, MeshGeometry* out, std::string* error);

}  // namespace levelc
