#pragma once

namespace math {

// Degrees to radians, rounded as every angle routine of the library takes it.
inline constexpr float kDegToRad = 0.017453292f;

// A real root of a t^3 + b t^2 + c t + d = 0 meant for the unit interval; 0
// when |a| < 0.001.
float solveCubicReal(float a, float b, float c, float d);

// value wrapped into [low, high - 1e-6]; a range narrower than 1e-6 gives low
// clamped the same way.
float wrapToRange(float value, float low, float high);

// a x + b y = e, c x + d y = f. false for a zero determinant, or one below
// 1e-6 in the tolerant form; x and y are then not written.
bool solve2x2(float a, float b, float c, float d, float e, float f, float* x, float* y);
bool solve2x2Tolerant(float a, float b, float c, float d, float e, float f, float* x, float* y);

// current turned toward target by step degrees the shorter way; in [0, 360).
float approachAngleDeg(float current, float target, float step);

}  // namespace math
