// The tracks a car leaves: a white trace across each wheel in sand and wet
// sand, and the local player's dark skid marks after the kit's tyre marks,
// each in a ring of segments made once.
#include <algorithm>
#include <cmath>

#include "game/physics/conversions.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_effects.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr std::uint32_t kTraceColour = 0xFFFFFFFFu;
constexpr std::uint32_t kSkidRgb = 0x141414u;
// Each wheel's strip lies this much higher than the one before.
constexpr float kLiftStep = 0.01f;

bool moved(const math::Vector4& a, const math::Vector4& b) {
  math::Vector4 d = sub(a, b);
  return dot3(d, d) >= TraceStrip::kSpacingSquared;
}

bool isHard(int type) { return type == 2 || type == 5 || type == 8 || type == 9; }

}  // namespace

bool TraceStrip::lay(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
                     std::uint32_t colour, bool visible) {
  if (open_ && count_ > 0) {
    const TraceSegment& last = newest();
    if (!moved(left, last.left) && !moved(right, last.right)) return false;
  }
  append(left, right, reference, colour, visible);
  return true;
}

void TraceStrip::append(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
                        std::uint32_t colour, bool visible) {
  segments_[static_cast<std::size_t>(next_)] = {left, right, reference, colour, visible, open_ && count_ > 0};
  next_ = (next_ + 1) % kSegments;
  if (count_ < kSegments) ++count_;
  open_ = true;
  ++laid_;
}

void TraceStrip::clear() {
  next_ = 0;
  count_ = 0;
  open_ = false;
}

const TraceSegment& TraceStrip::at(int i) const {
  int first = (next_ - count_ + kSegments) % kSegments;
  return segments_[static_cast<std::size_t>((first + i) % kSegments)];
}

void Vehicle::updateWheelTraces() {
  VehicleEffects& fx = *effects_;
  const pp::VehicleInstance& car = kit();
  float half = 0.5f * data_->wheelTraceWidth * data_->scale;
  bool local = isLocalPlayer();
  for (int i = 0; i < std::min(car.wheelCount(), VehicleEffects::kWheels); ++i) {
    int type = fx.wheelType[i];
    TraceStrip& trace = fx.traces[i];
    if ((type == 3 || type == 6) && car.isWheelOnGround(i)) {
      math::Vector4 at = physics::toVector4(car.wheel(i).contactPoint);
      // Across the wheel as it heads, level with the ground.
      math::Vector4 axle = physics::toVector4(car.wheelTransform(i).axis[0]);
      axle.y = 0;
      if (length3(axle) > 0) math::normalize3(axle, axle);
      float lift = static_cast<float>(i + 1) * kLiftStep;
      math::Vector4 left = {at.x + axle.x * half, at.y + lift, at.z + axle.z * half, 0};
      math::Vector4 right = {at.x - axle.x * half, at.y + lift, at.z - axle.z * half, 0};
      trace.lay(left, right, at, kTraceColour, true);
    } else {
      trace.end();
    }

    if (!local) continue;
    TraceStrip& skid = fx.skids[i];
    int n = car.tyreMarks.pointCount(i);
    if (n <= 0) continue;
    const pp::TyremarkPoint& p = car.tyreMarks.point(i, n - 1);
    math::Vector4 left = physics::toVector4(p.left), right = physics::toVector4(p.right);
    if (skid.count() > 0) {
      const TraceSegment& last = skid.newest();
      if (last.left.x == left.x && last.left.y == left.y && last.left.z == left.z && last.right.x == right.x &&
          last.right.y == right.y && last.right.z == right.z)
        continue;
    }
    auto alpha = static_cast<std::uint32_t>(std::clamp(p.strength, 0.0f, 255.0f));
    math::Vector4 middle = {(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f, 0};
    skid.append(left, right, middle, alpha << 24 | kSkidRgb, isHard(type));
    // The kit ends a strip with a point of no strength.
    if (p.strength <= 0) skid.end();
  }
}

}  // namespace game
