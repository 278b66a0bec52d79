#pragma once

#include <cstdint>
#include <span>

#include "math/types/vector4.h"
#include "math/types/vector4_array.h"

namespace math {

// out becomes the convex polygon reduced to m vertices, each step removing a
// vertex or replacing an edge by its neighbours' extensions, whichever keeps
// the running area error nearest zero. A polygon of fewer than m vertices is
// copied. False when out cannot hold the vertices.
bool reducePolygon2D(std::span<const Vector4> polygon, std::uint32_t m, Vector4Array& out);

}  // namespace math
