/*
 * Derives the gearing from the desired top speed, weighting each wheel's radius by its share of
 * the torque.
 */
#include "vehicle/kit/transmission_ratio.h"

namespace game {

namespace {

constexpr float kKmhToMs = 0.2777778f;
constexpr float kInverseTwoPi = 0.15915494f;

}  // namespace

std::optional<float> primaryTransmissionRatio(const platform::physics::VehicleInstance& kit, float topSpeedKmh) {
  float radius = 0;
  for (int i = 0; i < kit.wheelCount(); ++i) {
    auto at = static_cast<std::size_t>(i);
    // A wheel without a torque entry counts as undriven and adds nothing.
    float share = at < kit.transmission.wheelsTorqueRatio.size() ? kit.transmission.wheelsTorqueRatio[at] : 0.0f;
    radius += kit.data.wheels[at].radius * share;
  }
  // Written as negated comparisons so that NaN is refused too.
  if (!(topSpeedKmh > 0) || !(radius > 0)) return std::nullopt;
  // At 120 km/h with radius 0.35, the wheels turn at about 909.5 RPM; a maxRPM of 7500 then gives
  // 8.2467.
  return kit.engine.maxRPM / (topSpeedKmh * kKmhToMs / radius * 60.0f * kInverseTwoPi);
}

}  // namespace game
