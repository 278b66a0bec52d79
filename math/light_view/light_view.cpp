/*
 * Builds a light's orthographic view-projection fitted to a set of points. fitLightView chooses a
 * view, either the plain look-at or the best result of a search over turns about the light
 * direction, and makes the points' bounds under that view the projection box. Both searches start
 * from the plain view and score each turn by the area of its x and y bounds, keeping the smallest.
 */
#include "math/light_view/light_view.h"

#include <cmath>

#include "math/convex_hull/convex_hull.h"
#include "math/scalar/scalar.h"
#include "math/types/vector_ops.h"

namespace math {

namespace {

// Starting area for both searches. An infinite or NaN area never beats it, so if no turn has a
// usable area the plain view remains.
const float kFarArea = 3.4028235e38f;
const float kStepRad = math::kDegToRad;
const float kStepTurnRad = 0.017453293f;
const float kQuarterTurn = 1.5707964f;

void boundsOf(Vector4& lo, Vector4& hi, const Matrix44& m, std::span<const Vector4> points, bool divide) {
  // The unit box gives orthoFromBounds nonzero extents to work with.
  if (points.empty()) {
    lo = {0.0f, 0.0f, 0.0f, 0.0f};
    hi = {1.0f, 1.0f, 1.0f, 1.0f};
    return;
  }
  auto at = [&](const Vector4& p) {
    Vector4 t;
    transformPoint(t, p, m);
    if (divide) t = detail::scale(t, 1.0f / t.w);
    return t;
  };
  lo = hi = at(points[0]);
  for (const Vector4& p : points.subspan(1)) {
    Vector4 t = at(p);
    // fmin and fmax return the other operand when one is NaN, so a NaN lane in one point does not
    // spread to the bounds.
    lo = {std::fmin(lo.x, t.x), std::fmin(lo.y, t.y), std::fmin(lo.z, t.z), std::fmin(lo.w, t.w)};
    hi = {std::fmax(hi.x, t.x), std::fmax(hi.y, t.y), std::fmax(hi.z, t.z), std::fmax(hi.w, t.w)};
  }
}

}  // namespace

const Vector4& lightReferenceAxis(const Vector4& direction) {
  static const Vector4 kX{1.0f, 0.0f, 0.0f, 0.0f}, kZ{0.0f, 0.0f, 1.0f, 0.0f};
  // Keeps the cross product in buildLightView well away from zero. For a unit direction with |x|
  // of at least 0.7, |z| is at most about 0.71, so z is never nearly parallel to it; direction
  // must already be unit length.
  return std::fabs(direction.x) < 0.7f ? kX : kZ;
}

void buildLightView(Matrix44& out, const Vector4& lightDir) {
  Vector4 n;
  normalize3(n, lightDir);
  Vector4 up = detail::cross3(n, lightReferenceAxis(n));
  Matrix44::lookAtRH(out, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, detail::scale(n, -1.0f), up);
}

void computeBounds(Vector4& lo, Vector4& hi, const Matrix44& m, std::span<const Vector4> points) {
  boundsOf(lo, hi, m, points, false);
}

void computeBoundsProjective(Vector4& lo, Vector4& hi, const Matrix44& m, std::span<const Vector4> points) {
  boundsOf(lo, hi, m, points, true);
}

void orthoFromBounds(Matrix44& out, const Vector4& lo, const Vector4& hi) {
  Matrix44::orthoOffCenterLH(out, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
  Matrix44::toAffine(out, out);
}

void rotateLightView(Matrix44& out, const Matrix44& view, const Vector4& lightDir, float c, float s) {
  Vector4 n;
  normalize3(n, lightDir);
  Matrix44 inv;
  Matrix44::inverseRigid(inv, view);
  Vector4 up;
  // Takes a direction in the view's xy plane back to world space to serve as the new up vector.
  // With c = 0 and s = 1 that is the view's own y axis, so nothing turns; c = 1 and s = 0 is a
  // quarter turn.
  transformPoint(up, Vector4{c, s, 0.0f, 0.0f}, inv);
  Matrix44::lookAtRH(out, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, detail::scale(n, -1.0f), up);
}

float lightViewBoundsArea(const Matrix44& m, std::span<const Vector4> points) {
  Vector4 lo, hi;
  computeBounds(lo, hi, m, points);
  return (hi.y - lo.y) * (hi.x - lo.x);
}

bool keepSmallerBoundsArea(Matrix44& best, float& bestArea, const Matrix44& candidate,
                           std::span<const Vector4> points) {
  float area = lightViewBoundsArea(candidate, points);
  // Written as a negation so that a NaN area is refused too; on a tie the earlier candidate stays.
  if (!(area < bestArea)) return false;
  best = candidate;
  bestArea = area;
  return true;
}

bool projectPointsToView2D(const Matrix44& m, std::span<const Vector4> points, Vector4Array& out) {
  if (points.size() > 0xFFFFFFFFu || !out.resize(static_cast<std::uint32_t>(points.size()))) return false;
  for (std::uint32_t i = 0; i < out.count(); ++i) {
    Vector4 t;
    transformPoint(t, points[i], m);
    out[i] = {t.x, t.y, 0.0f, 0.0f};
  }
  return true;
}

void fitLightViewBySteps(Matrix44& out, const Vector4& lightDir, std::span<const Vector4> points) {
  Matrix44 view;
  buildLightView(view, lightDir);
  Matrix44 best = view;
  float bestArea = kFarArea;
  float c = 1.0f, s = 0.0f;
  const float c1 = std::cos(kStepTurnRad), s1 = std::sin(kStepTurnRad);
  // A quarter turn is enough, since a further 90 degrees only swaps the box's width and height.
  // The angle just counts steps; the rotation itself comes from c and s.
  for (float angle = 0.0f; angle < kQuarterTurn; angle += kStepRad) {
    Matrix44 turned;
    rotateLightView(turned, view, lightDir, c, s);
    keepSmallerBoundsArea(best, bestArea, turned, points);
    // Angle addition advances the pair without new trigonometric calls. The new cosine waits in nc
    // because the sine's line still needs the old c.
    float nc = c * c1 - s * s1;
    s = s * c1 + c * s1;
    c = nc;
  }
  out = best;
}

bool fitLightViewByHull(Matrix44& out, const Vector4& lightDir, std::span<const Vector4> points) {
  Matrix44 view;
  buildLightView(view, lightDir);
  // Set before anything can fail, which lets fitLightView ignore the return value.
  out = view;
  Vector4Array hull;
  if (!projectPointsToView2D(view, points, hull)) return false;
  std::uint32_t k = convexHull2D(hull.count(), hull.items());
  // One vertex has no edge to turn to: the plain view stays.
  if (k < 2) return true;
  Matrix44 best = view;
  float bestArea = kFarArea;
  // A smallest enclosing rectangle has a side along some hull edge, so trying each edge is enough.
  for (std::uint32_t i = 0; i < k; ++i) {
    Vector4 d = detail::sub(hull[i], hull[(i + 1) % k]);
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len != 0.0f) d = detail::scale(d, 1.0f / len);
    Matrix44 turned;
    // The up vector is set perpendicular to the edge, which lays the edge along the turned x axis:
    // d = (1, 0) gives c = 0 and s = -1.
    rotateLightView(turned, view, lightDir, d.y, -d.x);
    keepSmallerBoundsArea(best, bestArea, turned, points);
  }
  out = best;
  return true;
}

void fitLightView(LightViewProjection& out, const Vector4& lightDir, std::span<const Vector4> points, int kind) {
  Matrix44 view;
  if (kind == kLightViewSteps) {
    fitLightViewBySteps(view, lightDir, points);
  } else if (kind == kLightViewHullEdge) {
    fitLightViewByHull(view, lightDir, points);
  } else {
    buildLightView(view, lightDir);
  }
  Vector4 lo, hi;
  computeBounds(lo, hi, view, points);
  Matrix44 projection;
  orthoFromBounds(projection, lo, hi);
  // The view applies first, then the projection; the affine product relies on the last column
  // orthoFromBounds sets.
  Matrix44::multiplyAffine(out.viewProjection, view, projection);
  out.cullFlip = 0;
}

}  // namespace math
