/*
 * Copies a curve's points and reads volumes off them by linear interpolation; evaluate walks them
 * in order, so they must come in ascending x.
 */
#include "sound/openal/openal_roll_off_curve.h"

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "sound/curve_point.h"
#include "sound/system.h"

namespace sound::win32::fmod {

void FmodRollOffCurve::setPoints(const CurvePoint* points, std::uint32_t count) {
  if (count > kMaxPoints) {
    vel::logSinkf(vel::MSG_WARNING, "sound", "Roll-off curve of %u points: only the first %u are used", count, kMaxPoints);
    count = kMaxPoints;
  }
  // A null array makes an empty curve whatever the count, and evaluate then returns 1.
  if (!points) count = 0;
  count_ = count;
  for (std::uint32_t i = 0; i < count; ++i) points_[i] = Point{points[i].x, points[i].y, 0};
}

void FmodRollOffCurve::release() { mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress()); }

float FmodRollOffCurve::evaluate(float distance) const {
  if (count_ == 0) return 1;
  if (distance <= points_[0].x) return points_[0].y;
  for (std::uint32_t i = 1; i < count_; ++i) {
    const Point& a = points_[i - 1];
    const Point& b = points_[i];
    if (distance > b.x) continue;
    float span = b.x - a.x;
    // Between (10, 1) and (20, 0), distance 15 gives 1 + (0 - 1) * 5 / 10 = 0.5.
    return span > 0 ? a.y + (b.y - a.y) * (distance - a.x) / span : b.y;
  }
  return points_[count_ - 1].y;
}

}  // namespace sound::win32::fmod
