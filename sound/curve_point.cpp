/*
 * Interpolates between two neighbouring points by raising the fraction of the way covered to a
 * power. The S shapes join two such halves at the segment's midpoint.
 */
#include "sound/curve_point.h"

#include <cmath>

namespace sound {

namespace {

enum Shape : std::int32_t {
  kEaseOut3 = 0,
  kEaseOut2 = 1,
  kEaseOutRoot2 = 2,
  kSCurve = 3,
  kLinear = 4,
  kConstant = 5,
  kInvertedSCurve = 6,
  kEaseInRoot2 = 7,
  kEaseIn2 = 8,
  kEaseIn3 = 9,
};

constexpr float kRoot2 = 1.4142135f;

// From y 0 to 8 with exponent 3, halfway gives 8 * 0.125 = 1; easeOut mirrors this and gives 7.
float easeIn(const CurvePoint& a, const CurvePoint& b, float x, float e) {
  return a.y + (b.y - a.y) * std::pow((x - a.x) / (b.x - a.x), e);
}

float easeOut(const CurvePoint& a, const CurvePoint& b, float x, float e) {
  return a.y + (b.y - a.y) * (1 - std::pow((b.x - x) / (b.x - a.x), e));
}

}  // namespace

float CurvePoint::evaluateSegment(const CurvePoint& b, float at) const {
  // A constant segment holds its left y right up to the next point.
  if (at == x || shape == kConstant || b.y == y) return y;
  // The shape given here is never read: the ease functions use only x and y.
  const CurvePoint mid{(x + b.x) * 0.5f, (y + b.y) * 0.5f, 0};
  switch (shape) {
    case kEaseOut3: return easeOut(*this, b, at, 3);
    case kEaseOut2: return easeOut(*this, b, at, 2);
    case kEaseOutRoot2: return easeOut(*this, b, at, kRoot2);
    // From y 0 to 8, a quarter of the way is half of the lower half: 4 * 0.25 = 1. Three quarters
    // gives 4 + 4 * 0.75 = 7.
    case kSCurve: return at > mid.x ? easeOut(mid, b, at, 2) : easeIn(*this, mid, at, 2);
    case kInvertedSCurve: return at > mid.x ? easeIn(mid, b, at, 2) : easeOut(*this, mid, at, 2);
    case kEaseInRoot2: return easeIn(*this, b, at, kRoot2);
    case kEaseIn2: return easeIn(*this, b, at, 2);
    case kEaseIn3: return easeIn(*this, b, at, 3);
    // kLinear and unknown shape numbers land here; exponent 1 is a straight line.
    default: return easeIn(*this, b, at, 1);
  }
}

}  // namespace sound
