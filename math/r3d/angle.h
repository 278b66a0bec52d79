#pragma once

#include "math/r3d/records.h"

// Exact angles between vectors, in degrees unless a routine says radians. The
// signed plane angles are negative for a counter-clockwise turn from a to b.

// (a . b) / (|a| |b|) clamped to [-1, 1]; 0 when |a| |b| < 1e-6.
float r3dVectorCosAngle(const r3dV* a, const r3dV* b);
float r3dVector2DCosAngle(const r2dV* a, const r2dV* b);

float r3dVectorAngleDeg(const r3dV* a, const r3dV* b);
float r3dVectorAngleXZ(const r3dV* a, const r3dV* b);
float r3dVectorAngleXY(const r3dV* a, const r3dV* b);
float r3dVectorAngleYZ(const r3dV* a, const r3dV* b);
float r3dVectorAngle2D(const r2dV* a, const r2dV* b);

float r3dVectorCosXZ(const r3dV* a, const r3dV* b);
float r3dVectorCosXY(const r3dV* a, const r3dV* b);
float r3dVectorCosYZ(const r3dV* a, const r3dV* b);

// Sine and cosine of the angle between the ground-plane parts; 0 and 1 when
// either part is shorter than 1e-6. Both outputs optional.
void r3dVectorSinCosXZ(const r3dV* a, const r3dV* b, float* sine, float* cosine);

// Heading of (v.x, v.z) from +x toward +z, between -60 and 300 degrees.
float r3dHeadingXZ(const r3dV* v);

// Radians in (-pi, pi] from p1 to p2 about the axis through origin, right-handed.
float r3dAngleAroundAxis(const r3dV* origin, const r3dV* axis, const r3dV* p1, const r3dV* p2);
