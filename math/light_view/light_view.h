#pragma once

#include <cstdint>
#include <span>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "math/types/vector4_array.h"

namespace math {

// A light's view-projection as the shadow code keeps it.
struct alignas(16) LightViewProjection {
  Matrix44 viewProjection;
  std::uint8_t cullFlip;
};

// How fitLightView chooses the view.
enum LightViewFit : int {
  kLightViewPlain = 0,     // the look-at along the light
  kLightViewSteps = 1,     // the best of 90 one-degree turns
  kLightViewHullEdge = 2,  // the best turn along an edge of the points' hull
};

// The axis the light view's up vector is built from: (1, 0, 0) for a
// direction whose |x| is below 0.7, else (0, 0, 1).
const Vector4& lightReferenceAxis(const Vector4& direction);

// The right-handed look-at from the origin along the light, its up vector the
// light crossed with its reference axis.
void buildLightView(Matrix44& out, const Vector4& lightDir);

// Minimum and maximum of the points times the matrix; no points give the box
// from the origin with size 1 in every lane. The projective form divides each
// transformed point by its w first.
void computeBounds(Vector4& lo, Vector4& hi, const Matrix44& m, std::span<const Vector4> points);
void computeBoundsProjective(Vector4& lo, Vector4& hi, const Matrix44& m, std::span<const Vector4> points);

// The orthographic projection of the box: x from lo to hi onto -1..1, y onto
// +1..-1 (flipped), z onto 0..1; its last column (0, 0, 0, 1).
void orthoFromBounds(Matrix44& out, const Vector4& lo, const Vector4& hi);

// The view turned about its viewing axis so that its up vector lies at the
// angle atan2(s, c) from its x axis.
void rotateLightView(Matrix44& out, const Matrix44& view, const Vector4& lightDir, float c, float s);

// (max.y - min.y)(max.x - min.x) of the points' bounds under the matrix.
float lightViewBoundsArea(const Matrix44& m, std::span<const Vector4> points);

// Takes the candidate when its area is strictly smaller; true when it did.
bool keepSmallerBoundsArea(Matrix44& best, float& bestArea, const Matrix44& candidate,
                           std::span<const Vector4> points);

// out gets one (x, y, 0, 0) per point transformed by the matrix; false when
// the array cannot grow.
bool projectPointsToView2D(const Matrix44& m, std::span<const Vector4> points, Vector4Array& out);

void fitLightViewBySteps(Matrix44& out, const Vector4& lightDir, std::span<const Vector4> points);
// False when the temporary array could not be had; out is then the plain view.
bool fitLightViewByHull(Matrix44& out, const Vector4& lightDir, std::span<const Vector4> points);

// The view of the given fit times the orthographic projection of the points'
// bounds under it. Kinds other than the three take the plain view.
void fitLightView(LightViewProjection& out, const Vector4& lightDir, std::span<const Vector4> points, int kind);

}  // namespace math
