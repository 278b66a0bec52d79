#pragma once

#include <string>

#include "tools/meshc/obj_mesh.h"
#include "tools/physdata/physics_source.h"

namespace physdata {

// An OBJ object's positions, each moved by minus offset (the place of the
// node that carries it), and all its triangles.
ObjPoints objPoints(const meshc::ObjMesh& mesh, const float offset[3]);

// The objects of an OBJ file as they stand in it; false with the reason.
bool loadObjPoints(const std::string& path, ObjObjects* out, std::string* error);

}  // namespace physdata
