/*
 * Small scalar helpers for angles, stepping and determinants.
 */
#include "math/types/scalars.h"

#include <cmath>

namespace math {

// Only one turn is added or removed: 0.1 near 6.2 becomes about 6.383.
float unwrapAngleNear(float angle, float reference) {
  const float kPi = 3.1415927f;
  const float kTwoPi = 6.2831855f;
  if (reference - angle > kPi) return angle + kTwoPi;
  if (angle - reference > kPi) return angle - kTwoPi;
  return angle;
}

// rate * dt must not be negative, or the step leads away from target.
float approach(float current, float target, float rate, float dt) {
  float step = rate * dt;
  if (step > std::fabs(current - target)) return target;
  return current < target ? current + step : current - step;
}

float determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  return a * (e * i - f * h) + b * (f * g - d * i) + c * (d * h - e * g);
}

}  // namespace math
