#pragma once

#include <cstdint>

namespace sound {

// A point of a curve of the project image: x and y, and the shape of the
// segment to the next point.
struct CurvePoint {
  static constexpr const char* kRttiName = "sound::CurvePoint";
  template <typename F>
  static void fields(F& f) {
    f(&CurvePoint::x, &CurvePoint::y, &CurvePoint::shape);
  }
  // The value at x of the segment from this point to b, shaped by our shape.
  float evaluateSegment(const CurvePoint& b, float x) const;

  float x = 0;
  float y = 0;
  std::int32_t shape = 0;
};

}  // namespace sound
