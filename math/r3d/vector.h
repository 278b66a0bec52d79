#pragma once

#include "math/r3d/records.h"

// Small routines on r3dV and r2dV. Outputs come after inputs; an output may be
// the same record as an input unless a routine says otherwise.

r3dV* r3dVectorSet(r3dV* v, float x, float y, float z);
r3dV* r3dVectorZero(r3dV* v);
// out = (p.u, 0, p.v)
void r3dVectorFromXZ(const r2dV* p, r3dV* out);
void r3dVector2DCopy(const r2dV* src, r2dV* dst);

float r3dVectorDot(const r3dV* a, const r3dV* b);
float r3dVector2DDot(const r2dV* a, const r2dV* b);
float r3dVector2DLength(const r2dV* v);
float r3dVector2DLengthSq(const r2dV* v);
float r3dVectorLengthSqXZ(const r3dV* v);
float r3dVectorLengthSqYZ(const r3dV* v);

float r3dDistance2D(const r2dV* a, const r2dV* b);
float r3dDistanceSq2D(const r2dV* a, const r2dV* b);
float r3dDistanceSq(const r3dV* a, const r3dV* b);
float r3dDistanceSqYZ(const r3dV* a, const r3dV* b);
// (p - origin) . direction
float r3dDistanceAlong(const r3dV* origin, const r3dV* direction, const r3dV* p);

void r3dVector2DAdd(const r2dV* a, const r2dV* b, r2dV* out);
// out = a + b s
void r3dVector2DAddScaled(const r2dV* a, const r2dV* b, float s, r2dV* out);
void r3dVector2DScale(const r2dV* v, float s, r2dV* out);
r2dV* r3dVector2DAddTo(r2dV* a, const r2dV* b);
r2dV* r3dVector2DSubFrom(r2dV* a, const r2dV* b);
r2dV* r3dVector2DScaleBy(r2dV* a, float s);
// Divides by the length unless it is exactly 0.
r2dV* r3dVector2DNormalize(r2dV* v);
// 0 and v unchanged when the length is below 1e-6.
int r3dVector2DNormalizeChecked(r2dV* v);
// m is a row-major 3x3 matrix; its translation row is not applied.
void r3dVector2DTransform(const r2dV* v, r2dV* out, const float m[9]);

// 1 when every coordinate differs by less than t.
int r3dVectorEqual(const r3dV* a, const r3dV* b, float t);
int r3dVector2DEqual(const r2dV* a, const r2dV* b, float t);

void r3dSwapFloats(float* a, float* b);
// Leaves the smaller value in a.
void r3dOrderAscending(float* a, float* b);
// Orders lo <= hi and widens both by m when the interval is shorter than m.
void r3dIntervalWiden(float* lo, float* hi, float m);

// The axis is expected of unit length.
void r3dVectorProject(const r3dV* v, const r3dV* axis, r3dV* out);
void r3dVectorReject(const r3dV* v, const r3dV* axis, r3dV* out);

float r3dArcSin(float x);

// s and t with s a + t b = p by Cramer's rule; a zero determinant gives non-finite results.
void r3dSolve2D(const r2dV* a, const r2dV* b, const r2dV* p, float* s, float* t);
void r3dSolve2DXZ(const r3dV* a, const r3dV* b, const r3dV* p, float* s, float* t);
// Solved in the coordinate plane where a and b span the largest area.
void r3dSolve3DPlanar(const r3dV* a, const r3dV* b, const r3dV* p, float* s, float* t);
// p = V0 + s (V1 - V0) + t (V3 - V0) over the first four vertices.
void r3dParallelogramCoords(const r2dPOLY* quad, const r2dV* p, float* s, float* t);

// A perpendicular of length 0.6 to 1; zero for a vector shorter than 1e-6.
void r3dAnyPerpendicular(const r3dV* v, r3dV* out);
// A quarter turn counter-clockwise, unit length; zero for a vector shorter than 1e-6.
void r3dPerpendicular2D(const r2dV* v, r2dV* out);
// a turned toward b by the angle in degrees, keeping a's length.
void r3dRotateTowards(const r3dV* a, const r3dV* b, float angle, r3dV* out);
