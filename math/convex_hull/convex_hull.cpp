#include "math/convex_hull/convex_hull.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace math {

namespace {

// Orders for the sorts: lessXY2D on numbers, with NaN after every number and
// equal to NaN, so a stray NaN cannot break the sort's ordering contract.
bool totalLess(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

bool sortLessXY(const Vector4& a, const Vector4& b) {
  if (totalLess(a.x, b.x)) return true;
  if (totalLess(b.x, a.x)) return false;
  return totalLess(a.y, b.y);
}

bool sortGreaterXY(const Vector4& a, const Vector4& b) { return sortLessXY(b, a); }

// The scan's turn test: pop top t when p lies right of u to t, or on that line
// beyond t or on t itself (the last keeps repeated points out of the hull).
bool popTop(const Vector4& u, const Vector4& t, const Vector4& p) {
  float g = (p.x - u.x) * (t.y - u.y) - (p.y - u.y) * (t.x - u.x);
  if (g > 0.0f) return true;
  if (g < 0.0f) return false;
  if (!(g == 0.0f)) return false;
  float px = p.x - u.x, tx = t.x - u.x;
  if (std::fabs(px) > std::fabs(tx)) return true;
  if (px != tx) return false;
  float py = p.y - u.y, ty = t.y - u.y;
  return std::fabs(py) > std::fabs(ty) || (p.x == t.x && p.y == t.y);
}

// Points [1, n - 2] with sideOfLine2D <= 0 go first; returns their count.
std::uint32_t partitionBySide(std::uint32_t n, Vector4* points) {
  const Vector4 l = points[0], r = points[n - 1];
  std::uint32_t i = 1, j = n - 2;
  while (i <= j) {
    if (sideOfLine2D(points[i], l, r) <= 0.0f) {
      ++i;
    } else if (!(sideOfLine2D(points[j], l, r) <= 0.0f)) {
      --j;
    } else {
      std::swap(points[i], points[j]);
      ++i;
      --j;
    }
  }
  return i - 1;
}

// Direction choice of the gift wrap: true when d should replace e.
bool moreClockwise(const Vector4& d, const Vector4& e) {
  float c = d.x * e.y - d.y * e.x;
  if (c > 0.0f) return true;
  if (c != 0.0f) return false;
  return e.x < d.x || (e.x == d.x && e.y < d.y);
}

// Picks from [free, n) the most clockwise qualifying point seen from q and
// swaps it to free; false when none qualifies.
bool wrapStep(std::uint32_t n, Vector4* points, std::uint32_t free, const Vector4& q, bool lower) {
  Vector4 best = {0.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t chosen = n;
  for (std::uint32_t i = free; i < n; ++i) {
    const Vector4& p = points[i];
    if (lower ? !(p.x >= q.x) : !(p.x <= q.x)) continue;
    Vector4 d = lower ? Vector4{p.x - q.x, p.y - q.y, 0.0f, 0.0f} : Vector4{q.x - p.x, q.y - p.y, 0.0f, 0.0f};
    if (moreClockwise(d, best)) {
      best = d;
      chosen = i;
    }
  }
  if (chosen == n) return false;
  std::swap(points[free], points[chosen]);
  return true;
}

}  // namespace

std::uint32_t convexHull2D(std::uint32_t n, Vector4* points) {
  if (n < 2) return n;
  std::swap(points[0], points[leftmostIndex2D(n, points)]);
  std::swap(points[n - 1], points[rightmostIndex2D(n, points)]);
  std::uint32_t b = n > 2 ? partitionBySide(n, points) : 0;
  std::sort(points, points + b + 1, sortLessXY);
  std::sort(points + b + 1, points + n, sortGreaterXY);
  const std::uint32_t c = b + 1;
  if (equal2D(points[0], points[c])) return 1;

  // The stack lives in the front of the array; swaps keep it a permutation.
  std::uint32_t top = 0;
  auto scan = [&](std::uint32_t from, std::uint32_t to, std::uint32_t floor) {
    for (std::uint32_t i = from; i <= to; ++i) {
      while (top > floor && popTop(points[top - 1], points[top], points[i])) --top;
      std::swap(points[++top], points[i]);
    }
  };
  scan(1, c, 0);
  const std::uint32_t floor = top;
  if (c + 1 < n) scan(c + 1, n - 1, floor);
  while (top > floor && popTop(points[top - 1], points[top], points[0])) --top;
  return top + 1;
}

std::uint32_t giftWrapHull2D(std::uint32_t n, Vector4* points) {
  if (n == 0) return 0;
  Vector4 q = points[leftmostIndex2D(n, points)];
  std::uint32_t placed = 0;
  while (placed < n && wrapStep(n, points, placed, q, true)) q = points[placed++];
  if (placed == 0) {
    std::swap(points[0], points[leftmostIndex2D(n, points)]);
    return 1;
  }
  while (placed < n && wrapStep(n, points, placed, q, false)) q = points[placed++];
  return placed;
}

std::uint32_t leftmostIndex2D(std::uint32_t n, const Vector4* points) {
  if (n < 2) return 0;
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    const Vector4& p = points[i];
    const Vector4& b = points[best];
    if (p.x < b.x || (p.x == b.x && p.y < b.y)) best = i;
  }
  return best;
}

std::uint32_t rightmostIndex2D(std::uint32_t n, const Vector4* points) {
  if (n < 2) return 0;
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    const Vector4& p = points[i];
    const Vector4& b = points[best];
    if (p.x > b.x || (p.x == b.x && p.y > b.y)) best = i;
  }
  return best;
}

float sideOfLine2D(const Vector4& p, const Vector4& a, const Vector4& b) {
  if (p.x < (a.x + b.x) * 0.5f) return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return (p.x - b.x) * (a.y - b.y) - (p.y - b.y) * (a.x - b.x);
}

float cross2D(const Vector4& a, const Vector4& b) { return a.x * b.y - a.y * b.x; }

float triangleArea2x2D(const Vector4& a, const Vector4& b, const Vector4& c) {
  return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

bool equal2D(const Vector4& a, const Vector4& b) { return a.x == b.x && a.y == b.y; }

int extendedLinesMeet2D(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, Vector4& out) {
  // a + h (b - a) = c + g (d - c)
  float ux = b.x - a.x, uy = b.y - a.y;
  float vx = d.x - c.x, vy = d.y - c.y;
  float den = ux * vy - uy * vx;
  if (den == 0.0f) return 0;
  float wx = c.x - a.x, wy = c.y - a.y;
  float h = (wx * vy - wy * vx) / den;
  float g = (wx * uy - wy * ux) / den;
  if (!(h > 1.0f) || !(g > 1.0f)) return 0;
  out = {a.x + h * ux, a.y + h * uy, 0.0f, 0.0f};
  return 1;
}

bool lessXY2D(const Vector4& a, const Vector4& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

bool greaterXY2D(const Vector4& a, const Vector4& b) { return a.x > b.x || (a.x == b.x && a.y > b.y); }

bool greaterAbsXY2D(const Vector4& a, const Vector4& b) {
  return std::fabs(a.x) > std::fabs(b.x) || (a.x == b.x && std::fabs(a.y) > std::fabs(b.y));
}

bool directionOrder2D(const Vector4& a, const Vector4& b) {
  float c = cross2D(a, b);
  if (c > 0.0f) return true;
  if (c != 0.0f) return false;
  return std::fabs(a.x) > std::fabs(b.x) || (a.x == b.x && std::fabs(a.y) > std::fabs(b.y));
}

bool halfPlaneDirectionOrder2D(const Vector4& a, const Vector4& b) {
  if (!(a.x >= 0.0f)) return false;
  float c = cross2D(a, b);
  if (c > 0.0f) return true;
  if (c != 0.0f) return false;
  return a.x > b.x || (a.x == b.x && a.y > b.y);
}

}  // namespace math
