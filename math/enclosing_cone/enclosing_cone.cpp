/*
 * Finds the narrowest cone from a fixed apex by randomized incremental construction. The points
 * are copied and shuffled; a recursion then solves for all but the last point and, when that one
 * falls outside, solves again with it held on the boundary. Up to three boundary directions fix a
 * cone, so a full support ends the recursion.
 */
#include "math/enclosing_cone/enclosing_cone.h"

#include <cmath>
#include <utility>

#include "math/types/scalars.h"
#include "math/types/vector_ops.h"

namespace math {

namespace {

// Slack in pointInCone's length units, not in angle: at distance 1 it loosens the cosine by 0.001,
// at distance 10 by 0.0001.
const float kInConeTolerance = 0.001f;

Vector4 directionTo(const Vector4& p, const Vector4& apex) {
  Vector4 d = detail::sub(p, apex);
  d.w = 0.0f;
  Vector4 n;
  normalize3(n, d);
  return n;
}

}  // namespace

std::uint32_t ShuffleState::next() {
  std::uint32_t t = x ^ (x << 11);
  x = y;
  y = z;
  z = w;
  w = w ^ (w >> 19) ^ t ^ (t >> 8);
  return w;
}

void ConeSupport::push(const Vector4& p) {
  if (count < 3) points[count++] = p;
}

void shufflePoints(Vector4* first, Vector4* end, ShuffleState& state) {
  if (!first || end <= first) return;
  auto n = static_cast<std::uint32_t>(end - first);
  for (std::uint32_t i = 1; i < n; ++i) {
    // The modulus is i + 1, so a point may also stay in place; for i = 1, j is 0 or 1.
    std::uint32_t j = (state.next() & 0x7FFFFFFFu) % (i + 1);
    if (j != i) std::swap(first[i], first[j]);
  }
}

void coneFromSupport(Cone& out, const Vector4& apex, const ConeSupport& support) {
  out.apex = apex;
  switch (support.count) {
    case 1:
      out.axis = directionTo(support.points[0], apex);
      out.cosHalfAngle = 1.0f;
      return;
    case 2: {
      Vector4 n1 = directionTo(support.points[0], apex);
      Vector4 n2 = directionTo(support.points[1], apex);
      normalize3(out.axis, detail::add(n1, n2));
      float c1 = detail::dot3(out.axis, n1), c2 = detail::dot3(out.axis, n2);
      // The smaller cosine is the wider angle, so rounding in the axis leaves neither direction
      // outside.
      out.cosHalfAngle = c1 < c2 ? c1 : c2;
      return;
    }
    case 3: {
      Vector4 a = directionTo(support.points[0], apex);
      Vector4 b = directionTo(support.points[1], apex);
      Vector4 c = directionTo(support.points[2], apex);
      float d = determinant3x3(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
      if (d == 0.0f) break;
      // Cramer's rule for n_i . axis = 1, without the common factor 1 / d.
      Vector4 s = {determinant3x3(1.0f, a.y, a.z, 1.0f, b.y, b.z, 1.0f, c.y, c.z),
                   determinant3x3(a.x, 1.0f, a.z, b.x, 1.0f, b.z, c.x, 1.0f, c.z),
                   determinant3x3(a.x, a.y, 1.0f, b.x, b.y, 1.0f, c.x, c.y, 1.0f), 0.0f};
      normalize3(out.axis, s);
      out.cosHalfAngle = detail::dot3(out.axis, a);
      // The dropped 1 / d also carried a sign. Directions x, y, z give s = (1, 1, 1); in the order
      // y, x, z they give (-1, -1, -1) and a cosine of -0.577, so axis and cosine flip together.
      if (out.cosHalfAngle < 0.0f) {
        out.axis = detail::scale(out.axis, -1.0f);
        out.cosHalfAngle = -out.cosHalfAngle;
      }
      return;
    }
    default:
      break;
  }
  out.axis = {1.0f, 0.0f, 0.0f, 0.0f};
  out.cosHalfAngle = 1.0f;
}

void minimalConeRecurse(Cone& out, const Vector4& apex, const Vector4* points, std::uint32_t n,
                        const ConeSupport& support) {
  if (n == 0 || support.count == 3) {
    coneFromSupport(out, apex, support);
    return;
  }
  const Vector4& p = points[n - 1];
  // This call leaves the cone of the earlier points in out, which the test below reads. Each level
  // drops one point, so the depth is at most n + 1 calls.
  minimalConeRecurse(out, apex, points, n - 1, support);
  if (pointInCone(p, out, kInConeTolerance)) return;
  ConeSupport wider = support;
  wider.push(p);
  minimalConeRecurse(out, apex, points, n - 1, wider);
}

bool minimalEnclosingCone(const Vector4& apex, const Vector4* points, std::uint32_t count, Vector4& axis,
                          float& halfAngle) {
  Vector4 store[kMaxConePoints];
  std::uint32_t n = count < kMaxConePoints ? count : kMaxConePoints;
  for (std::uint32_t i = 0; i < n; ++i) store[i] = points[i];
  ShuffleState state;
  shufflePoints(store, store + n, state);
  Cone cone;
  minimalConeRecurse(cone, apex, store, n, ConeSupport{});
  axis = cone.axis;
  // The refined estimates can leave the cosine a hair beyond 1.
  float c = cone.cosHalfAngle;
  // Without the clamp, acos would return NaN.
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  halfAngle = std::acos(c);
  return true;
}

}  // namespace math
