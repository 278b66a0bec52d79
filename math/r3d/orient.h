#pragma once

#include "math/r3d/records.h"

// Orientation predicates and triangle measures. The orientation of P, Q, R is
// c = (Q - P) x (R - P) in the named plane; t is a tolerance on c, in area
// units. The codes: -1 counter-clockwise (c > t), 1 clockwise (c < -t), 0 between.

int r3dOrient2D(const r2dV* p, const r2dV* q, const r2dV* r, float t);
int r3dOrientXZ(const r3dV* p, const r3dV* q, const r3dV* r, float t);
int r3dOrientXY(const r3dV* p, const r3dV* q, const r3dV* r, float t);
int r3dOrientYZ(const r3dV* p, const r3dV* q, const r3dV* r, float t);

// P against the counter-clockwise triangle Q, R, S: 1 outside, -1 inside, 0 on an edge.
int r3dPointInTriangle2D(const r2dV* p, const r2dV* q, const r2dV* r, const r2dV* s, float t);

float r3dTriangle2DCross(const r2dV* p, const r2dV* q, const r2dV* r);
float r3dTriangle2DSignedArea(const r2dV* p, const r2dV* q, const r2dV* r);
float r3dTriangleSignedAreaXZ(const r3dV* p, const r3dV* q, const r3dV* r);
float r3dTriangleSignedAreaXY(const r3dV* p, const r3dV* q, const r3dV* r);
float r3dTriangleSignedAreaYZ(const r3dV* p, const r3dV* q, const r3dV* r);

// Squared areas, |(Q - P) x (R - P)|^2 / 4.
float r3dTriangleAreaSq(const r3dV* p, const r3dV* q, const r3dV* r);
float r3dTriangle2DAreaSq(const r2dV* p, const r2dV* q, const r2dV* r);

// Triangles are the first three vertices of a record, whatever its count.
int r3dTriangleIsDegenerate(const r3dPOLY* triangle, float t);
int r3dTriangle2DIsDegenerate(const r2dPOLY* triangle, float t);
// 1 when a fan triangle V0, Vi, Vi+1 is degenerate.
int r3dPolyHasDegenerateFan(const r3dPOLY* poly, float t);
int r3dPoly2DHasDegenerateFan(const r2dPOLY* poly, float t);
