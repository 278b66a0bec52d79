#pragma once

#include "sound/roll_off_curve.h"

namespace sound::null {

// The silent device's curve: takes every call, keeps nothing.
class NullRollOffCurve : public RollOffCurve {
 public:
  void setPoints(const CurvePoint*, std::uint32_t) override {}
  void release() override;
};

}  // namespace sound::null
