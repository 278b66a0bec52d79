#pragma once

#include "math/r3d/records.h"

// Random directions drawn from the program's 15-bit generator (math::rand15).

// A unit vector (zero in the rare draw of three equal halves).
void r3dRandomUnitVector(r3dV* out);
// A unit direction deviating from the unit direction by up to about the angle
// in degrees; zero for a direction shorter than 1e-6.
void r3dRandomDirectionNear(const r3dV* direction, float angle, r3dV* out);
