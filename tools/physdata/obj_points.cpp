/*
 * Turns the meshes of an OBJ file into flat arrays of coordinates and triangle indices, kept by
 * object name for hull and mesh shapes.
 */
#include "tools/physdata/obj_points.h"

namespace physdata {

ObjPoints objPoints(const meshc::ObjMesh& mesh, const float offset[3]) {
  ObjPoints out;
  out.positions.reserve(mesh.vertices.size() * 3);
  for (const meshc::Vertex& v : mesh.vertices)
    for (int k = 0; k < 3; ++k) out.positions.push_back(v.position[k] - offset[k]);
  for (const meshc::MaterialGroup& g : mesh.groups) out.triangles.insert(out.triangles.end(), g.indices.begin(), g.indices.end());
  return out;
}

bool loadObjPoints(const std::string& path, ObjObjects* out, std::string* error) {
  std::vector<meshc::ObjObject> objects;
  if (!meshc::loadObjObjects(path, &objects, error)) return false;
  const float none[3] = {0, 0, 0};
  // Assigning through [] lets a later object replace an earlier one of the same name.
  for (const meshc::ObjObject& o : objects) (*out)[o.name] = objPoints(o.mesh, none);
  return true;
}

}  // namespace physdata
