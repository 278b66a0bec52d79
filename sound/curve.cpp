/*
 * Looks up a curve's y by binary search over points in x order, which checkLinks tests on the
 * stored image, and converts the result to the unit asked for.
 */
#include "sound/curve.h"

#include <algorithm>

#include "sound/decibel.h"

namespace sound {

DATACOMPILE_REGISTER(Curve);

bool Curve::checkLinks(const Curve& c) {
  const std::byte* points = datacompile::storedTarget(c.points);
  // Equal neighbours pass, so a curve may jump at one x; a single point has no pair to fail.
  for (std::uint32_t i = 1; i < c.count; ++i) {
    float before = datacompile::storedField(points + (i - 1) * sizeof(CurvePoint), &CurvePoint::x);
    if (datacompile::storedField(points + i * sizeof(CurvePoint), &CurvePoint::x) < before) return false;
  }
  return true;
}

float Curve::evaluate(float x) const {
  if (count == 0) return 0;
  const CurvePoint* first = points;
  const CurvePoint* end = first + count;
  if (x <= first->x) return first->y;
  if (x >= end[-1].x) return end[-1].y;
  // The end checks put x strictly inside, so b is neither first nor end. With x values 0, 10, 10,
  // 20, asking for 10 gives the last point as b and the second 10 as b[-1], so the segment never
  // has zero width.
  const CurvePoint* b = std::upper_bound(first, end, x, [](float v, const CurvePoint& p) { return v < p.x; });
  return b[-1].evaluateSegment(*b, x);
}

float Curve::evaluateDecibels(float x) const {
  float v = evaluate(x);
  return linearValues ? toDecibel(v) : v;
}

float Curve::evaluateLinear(float x) const {
  float v = evaluate(x);
  return linearValues ? v : fromDecibel(v);
}

}  // namespace sound
