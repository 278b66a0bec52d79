#pragma once

#include <cstdint>

#include "sound/roll_off_curve.h"

namespace sound::win32::fmod {

// A distance curve handed to the voices that use it: volume linear between
// its points, held before the first and after the last.
class FmodRollOffCurve : public RollOffCurve {
 public:
  static constexpr std::uint32_t kMaxPoints = 16;
  struct Point {
    float x, y, z;
  };

  // Keeps the first 16 points of a longer curve, with a report.
  void setPoints(const CurvePoint* points, std::uint32_t count) override;
  void release() override;

  float evaluate(float distance) const;
  std::uint32_t count() const { return count_; }
  const Point* points() const { return points_; }

 private:
  std::uint32_t count_ = 0;
  Point points_[kMaxPoints] = {};
};

}  // namespace sound::win32::fmod
