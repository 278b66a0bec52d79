#pragma once

#include <string>

#include "tools/navbuild/nav_source.h"

namespace tools::navbuild {

// Adds the faces of an OBJ text whose normals point upward (counter-clockwise
// seen from above, the OBJ front) to the source as walkable polygons, with
// the vertices they use; walls and undersides are left out. False with
// "file:line: problem" for a face that cannot be walkable (not convex,
// degenerate, a missing vertex) or a text the OBJ reader refuses.
bool readWalkableObj(const std::string& text, const std::string& file, NavSource* source, std::string* error);

}  // namespace tools::navbuild
