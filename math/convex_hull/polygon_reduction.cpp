/*
 * Reduces a polygon greedily, one vertex per pass, carrying a signed area error from pass to pass.
 * Cutting off a vertex subtracts its triangle and extending two edges to a new corner adds one, so
 * later steps can cancel earlier ones. Both searches only propose a Step; reducePolygon2D compares
 * the two and edits the array.
 */
#include "math/convex_hull/polygon_reduction.h"

#include <cmath>

#include "math/convex_hull/convex_hull.h"

namespace math {

namespace {

struct Step {
  float cost = 0.0f;
  std::uint32_t vertex = 0;
  Vector4 meet = {0.0f, 0.0f, 0.0f, 0.0f};
  bool found = false;
};

// Adding n first keeps the unsigned subtraction from wrapping: before(0, 5, 2) is (0 + 5 - 2) % 5
// = 3.
std::uint32_t before(std::uint32_t i, std::uint32_t n, std::uint32_t k) { return (i + n - k % n) % n; }

Step bestRemoval(const Vector4Array& p, float error) {
  Step best;
  std::uint32_t n = p.count();
  for (std::uint32_t v = 0; v < n; ++v) {
    float area = triangleArea2x2D(p[before(v, n, 1)], p[v], p[(v + 1) % n]);
    float cost = error - area;
    if (!best.found || std::fabs(cost) < std::fabs(best.cost)) best = {cost, v, {}, true};
  }
  return best;
}

// Edge (v - 1, v) replaced by the point where (v - 2, v - 1) and (v + 1, v),
// extended, meet.
Step bestExtension(const Vector4Array& p, float error) {
  Step best;
  std::uint32_t n = p.count();
  for (std::uint32_t v = 0; v < n; ++v) {
    const Vector4& prev = p[before(v, n, 1)];
    Vector4 meet;
    if (!extendedLinesMeet2D(p[before(v, n, 2)], prev, p[(v + 1) % n], p[v], meet)) continue;
    float cost = error + triangleArea2x2D(prev, meet, p[v]);
    if (!best.found || std::fabs(cost) < std::fabs(best.cost)) best = {cost, v, meet, true};
  }
  return best;
}

}  // namespace

bool reducePolygon2D(std::span<const Vector4> polygon, std::uint32_t m, Vector4Array& out) {
  if (!out.assign(polygon)) return false;
  float error = 0.0f;
  while (out.count() > m) {
    Step removal = bestRemoval(out, error);
    // In a triangle v - 2 and v + 1 are the same vertex, so only removal is tried.
    Step extension = out.count() > 3 ? bestExtension(out, error) : Step{};
    if (extension.found && std::fabs(extension.cost) < std::fabs(removal.cost)) {
      std::uint32_t v = extension.vertex;
      // The new corner is stored before erase shifts the later vertices down.
      out[before(v, out.count(), 1)] = extension.meet;
      out.erase(v);
      error = extension.cost;
    } else {
      out.erase(removal.vertex);
      error = removal.cost;
    }
  }
  return true;
}

}  // namespace math
