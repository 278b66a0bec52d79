#pragma once

#include "math/r3d/records.h"

// Matrix routines of the r3d library. Row vectors: p becomes p x M. Angles in
// degrees. The mode says how an operation meets the matrix: 0 sets the affected
// elements, 1 applies in the matrix's own frame, 2 in the parent frame; any
// other mode leaves the matrix unchanged.

inline constexpr int kR3dSet = 0;
inline constexpr int kR3dLocal = 1;
inline constexpr int kR3dWorld = 2;

void r3dMatrixTranslate(r3dMATR* m, float x, float y, float z, int mode);
void r3dMatrixScale(r3dMATR* m, float sx, float sy, float sz, int mode);
void r3dMatrixSetRotationX(r3dMATR* m, float degrees);
void r3dMatrixGetAxisX(const r3dMATR* m, r3dV* out);
void r3dMatrixGetAxisY(const r3dMATR* m, r3dV* out);
void r3dMatrixGetAxisZ(const r3dMATR* m, r3dV* out);
void r3dMatrixGetPosition(const r3dMATR* m, r3dV* out);

// 3x3 matrices of 9 floats, row after row: rows 0 and 1 are the axes, row 2 the
// translation (x, y, 1).
void r3dMatrix3Translate(float m[9], float x, float y, int mode);
void r3dMatrix3Scale(float m[9], float sx, float sy, int mode);
// 0: destination = source; 1: source x destination; 2: destination x source.
void r3dMatrix3Apply(float destination[9], const float source[9], int mode);
void r3dMatrix3Rotate(float m[9], float degrees, int mode);
// out = a x b; out may be a or b.
void r3dMatrix3Multiply(const float a[9], const float b[9], float out[9]);
void r3dMatrix3SetRotation(float m[9], float degrees);
