#pragma once

namespace math {

// Moves an angle in radians by one turn when it lies more than half a turn
// from the reference.
float unwrapAngleNear(float angle, float reference);

// Steps current toward target by rate dt without overshooting.
float approach(float current, float target, float rate, float dt);

// Determinant of the rows (a, b, c), (d, e, f), (g, h, i).
float determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i);

}  // namespace math
