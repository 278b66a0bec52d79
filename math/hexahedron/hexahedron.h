#pragma once

#include <cstdint>
#include <span>

#include "math/types/vector4.h"

// A hexahedron is eight corners: one face's four in order around it, then the
// opposite face's four in the same order (corner k + 4 joins corner k).
namespace math {

// Two triangles a face; triangles 0, 2, 4, 6, 8 and 10 cover one face each.
extern const std::uint8_t kHexahedronTriangles[12][3];

// Two points for every crossing triangle pair, then both hexahedra's corners.
inline constexpr std::uint32_t kHexahedronOverlapCapacity = 12 * 12 * 2 + 16;

// Appends to out[count...] each corner of a inside or on hexahedron b, while
// out has room. A b without four proper face planes appends nothing.
void cornersInsideHexahedron(const Vector4 a[8], const Vector4 b[8], std::span<Vector4> out,
                             std::uint32_t& count);

// Points outlining the overlap of two hexahedra: where their surfaces cross,
// merged within tol, then each one's corners inside the other. Returns the
// count written.
std::uint32_t hexahedronIntersectionPoints(const Vector4 a[8], const Vector4 b[8],
                                           std::span<Vector4, kHexahedronOverlapCapacity> out, float tol);

}  // namespace math
