/*
 * Evaluates the curves the vehicle step reads from the kit's parameters: pedal and steering
 * response, the steering limit against speed, and engine torque and resistance against rpm. Each
 * call works from the record's current fields and caches nothing.
 */
#include "platform/physics/vehicle_components.h"

#include <algorithm>
#include <cmath>

namespace platform::physics {

namespace {

// Between (x0, y0) and (x1, y1) at x, clamped to the ends.
float between(float x, float x0, float y0, float x1, float y1) {
  // An empty or inverted span becomes a step at x0, so the division below has a positive width.
  if (!(x1 > x0) || x <= x0) return x <= x0 ? y0 : y1;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Through (min, atMin), (opt, atOpt) and (max, atMax).
float curve(float rpm, const VehicleEngine& e, float atMin, float atOpt, float atMax) {
  if (rpm < e.optRPM) return between(rpm, e.minRPM, atMin, e.optRPM, atOpt);
  return between(rpm, e.optRPM, atOpt, e.maxRPM, atMax);
}

}  // namespace

float VehicleDriverInput::response(float input) const {
  float x = std::min(std::fabs(input), 1.0f);
  if (x <= deadZone) return 0.0f;
  float p = std::clamp(slopeChangePointX, 0.0f, 1.0f);
  // With p = 0.5 and initialSlope = 0.4 the knee lies at 0.2, and x = 0.75 gives 0.2 + 0.8 · 0.25
  // / 0.5 = 0.6.
  float y = p < 1.0f ? between(x, p, p * initialSlope, 1.0f, 1.0f) : x * initialSlope;
  if (x < p) y = x * initialSlope;
  return input < 0 ? -y : y;
}

float VehicleSteering::angleLimit(float speed) const {
  if (speed > maxSpeedFullSteeringAngle && speed > 0) return maxSteeringAngle * maxSpeedFullSteeringAngle / speed;
  return maxSteeringAngle;
}

float VehicleEngine::torque(float rpm) const {
  if (rpm >= maxRPM) return 0.0f;
  return maxTorque * curve(rpm, *this, torqueFactorAtMinRPM, 1.0f, torqueFactorAtMaxRPM);
}

float VehicleEngine::resistance(float rpm) const {
  return maxTorque * curve(rpm, *this, resistanceFactorAtMinRPM, resistanceFactorAtOptRPM, resistanceFactorAtMaxRPM);
}

}  // namespace platform::physics
