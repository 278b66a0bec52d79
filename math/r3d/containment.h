#pragma once

#include "math/r3d/records.h"

// Point-in-polygon tests: 1 inside, 0 outside.

// Convex outline of either winding; t is a tolerance on the edge cross products
// (edge length times distance). Fewer than three vertices hold nothing.
int r3dIsPointInConvexPolygon2D(const r2dPOLY* poly, const r2dV* p, float t);

// Crossing-number tests with the ray toward +u in the named plane. A point on a
// left-hand or lower edge counts as inside, on a right-hand or upper edge as outside.
int r3dIsPointInPoly2D(const r2dPOLY* poly, const r2dV* p);
int r3dIsPointInPolyXZ(const r3dPOLY* poly, const r3dV* p);
int r3dIsPointInPolyYZ(const r3dPOLY* poly, const r3dV* p);
int r3dIsPointInPolyXY(const r3dPOLY* poly, const r3dV* p);

// As above, and points nearer than t to an edge count as inside.
int r3dIsPointInPolyXZTol(const r3dPOLY* poly, const r3dV* p, float t);
int r3dIsPointInPolyYZTol(const r3dPOLY* poly, const r3dV* p, float t);
int r3dIsPointInPolyXYTol(const r3dPOLY* poly, const r3dV* p, float t);

// The tolerant test in the plane the normal faces most.
int r3dIsPointInPolyByNormal(const r3dPOLY* poly, const r3dV* p, const r3dV* normal, float t);
// The same for a ring of count points, which may hold more than a polygon record.
int r3dIsPointInRingByNormal(int count, const r3dV* points, const r3dV* p, const r3dV* normal, float t);
int r3dIsPointInPolygon(const r3dPOLY* poly, const r3dV* p, float t);
