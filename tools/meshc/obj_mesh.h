#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A mesh read from an OBJ file (and the MTL files it names): one list of
// distinct vertices, and the triangles of each material in groups that index
// them. Faces are triangulated; a face corner names its position, normal and
// texture coordinate, and corners naming the same three share a vertex.
namespace meshc {

struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct MaterialGroup {
  std::string material;  // the MTL material's name; empty for faces without one
  float diffuse[4] = {1, 1, 1, 1};  // its diffuse colour (Kd) and opacity (d)
  std::string texture;              // its diffuse map (map_Kd), beside the OBJ file; empty for none
  std::vector<std::uint32_t> indices;
};

struct ObjMesh {
  std::vector<Vertex> vertices;
  std::vector<MaterialGroup> groups;  // in the order their materials first appear

  std::uint32_t triangleCount() const;
};

// False, with the reason (file and what is wrong), when the file cannot be
// read or names positions, normals or texture coordinates it does not have.
bool loadObj(const std::string& path, ObjMesh* mesh, std::string* error);

struct ObjObject {
  std::string name;  // the "o" line's name
  ObjMesh mesh;      // its own vertices and groups
};

// Each object of the file on its own, in file order; the same checks as loadObj.
bool loadObjObjects(const std::string& path, std::vector<ObjObject>* objects, std::string* error);

// Reorders each group's triangles for the vertex cache and then for overdraw,
// then the vertices in the order the triangles first use them. The same
// triangles are drawn.
void optimise(ObjMesh& mesh);

}  // namespace meshc
