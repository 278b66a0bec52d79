#pragma once

#include <cstdint>

#include "math/types/vector4.h"

// Hulls and predicates of points in a plane: x and y of math::Vector4 are used.
namespace math {

// Reorders the points so that the first k, the returned count, are their
// convex hull: counter-clockwise from the leftmost point, with no collinear or
// repeated vertices. Fewer than two points return n; equal points return 1.
std::uint32_t convexHull2D(std::uint32_t n, Vector4* points);

// The hull by gift wrapping: counter-clockwise with the leftmost point last.
std::uint32_t giftWrapHull2D(std::uint32_t n, Vector4* points);

// Smallest x, then smallest y, then the earlier index; 0 for fewer than two.
std::uint32_t leftmostIndex2D(std::uint32_t n, const Vector4* points);
// Largest x, then largest y, then the earlier index; 0 for fewer than two.
std::uint32_t rightmostIndex2D(std::uint32_t n, const Vector4* points);

// (b - a) x (p - a), taken from the nearer end of the segment; positive when
// p lies left of a to b.
float sideOfLine2D(const Vector4& p, const Vector4& a, const Vector4& b);
float cross2D(const Vector4& a, const Vector4& b);
float triangleArea2x2D(const Vector4& a, const Vector4& b, const Vector4& c);
bool equal2D(const Vector4& a, const Vector4& b);

// 1 when the line a-b, beyond b, meets the line c-d beyond d, with the meeting
// point (x, y, 0, 0) in out; 0 otherwise, also for parallel lines.
int extendedLinesMeet2D(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, Vector4& out);

bool lessXY2D(const Vector4& a, const Vector4& b);
bool greaterXY2D(const Vector4& a, const Vector4& b);
bool greaterAbsXY2D(const Vector4& a, const Vector4& b);
// a x b > 0, or collinear and a farther along x, then y.
bool directionOrder2D(const Vector4& a, const Vector4& b);
// As directionOrder2D for a in the right half plane; false when a.x < 0 or NaN.
bool halfPlaneDirectionOrder2D(const Vector4& a, const Vector4& b);

}  // namespace math
