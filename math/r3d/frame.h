#pragma once

#include "math/r3d/records.h"

// World-to-frame matrices: the frame's axes are the first three columns and a
// world point p maps to ((p - origin) . X, (p - origin) . Y, (p - origin) . Z).

// One of the axes may be null: it becomes the cross product of the other two
// (X = Y x Z, Y = Z x X, Z = X x Y). Null when more than one is missing.
r3dMATR* r3dMatrixFromAxes(const r3dV* origin, const r3dV* x, const r3dV* y, const r3dV* z, r3dMATR* out);
// X along V0 to V1 (unit), Y as given, Z = X x Y; origin V0. Reads V0 and V1 only.
r3dMATR* r3dMatrixFromPolygonEdge(const r3dPOLY* poly, const r3dV* y, r3dMATR* out);
// X along p0 to p1, Y the triangle's normal, Z = unit(X x Y); origin p0.
void r3dMatrixFromTriangle(const r3dV* p0, const r3dV* p1, const r3dV* p2, r3dMATR* out);
