#pragma once

#include "math/r3d/records.h"

// The library's lookup tables. r3dInit builds them on the first call and counts
// the others; r3dRelease frees them when the count returns to 0. Both run on the
// main thread; the built tables may be read from any thread.

inline constexpr int kR3dTrigEntries = 3600;    // a tenth of a degree apart
inline constexpr int kR3dACosEntries = 30001;   // cosines 0 to 1 in steps of 1/30000

// 1 when the tables exist, 0 when building them failed.
int r3dInit();
// The use count left after the call.
int r3dRelease();

// The hooks of the module built on top of the tables.
int r3dInitHook();
void r3dReleaseHook();

// Null while the library is not initialised.
const float* r3dCosTable();
const float* r3dSinTable();
const float* r3dTanTable();
const float* r3dACosTable();

// Angles in degrees from the arc-cosine table; they need r3dInit.
float r3dVectorAngleDegFast(const r3dV* a, const r3dV* b);
float r3dVectorAngleXZFast(const r3dV* a, const r3dV* b);
float r3dVectorAngleXYFast(const r3dV* a, const r3dV* b);
float r3dVectorAngleYZFast(const r3dV* a, const r3dV* b);
float r3dVectorAngle2DFast(const r2dV* a, const r2dV* b);
