#pragma once

#include "math/r3d/records.h"

// Polygon records: copies, conversions, normals, measures, winding and
// clean-up. Counts outside 0 to 20 are read as the nearest of the two.

void r3dPolyCopy(r3dPOLY* dst, const r3dPOLY* src);
void r3dPoly2DCopy(r2dPOLY* dst, const r2dPOLY* src);
// Vertices become (x, y), (x, z) or (y, z).
void r3dPolyToPoly2DXY(const r3dPOLY* src, r2dPOLY* dst);
void r3dPolyToPoly2DXZ(const r3dPOLY* src, r2dPOLY* dst);
void r3dPolyToPoly2DYZ(const r3dPOLY* src, r2dPOLY* dst);
// (u, v) becomes (u, v, 0), (u, 0, v) or (0, u, v).
void r3dPoly2DToPolyXY(const r2dPOLY* src, r3dPOLY* dst);
void r3dPoly2DToPolyXZ(const r2dPOLY* src, r3dPOLY* dst);
void r3dPoly2DToPolyYZ(const r2dPOLY* src, r3dPOLY* dst);
// Every vertex times m, translation included; src and dst may be the same.
void r3dPolyTransform(const r3dPOLY* src, r3dPOLY* dst, const r3dMATR* m);
void r3dPoly2DSwapXY(r2dPOLY* poly);

// A block of exactly 4 + 12n (4 + 8n) bytes: the count and the n vertices;
// only those may be read. Null when the allocation fails. Free with r3dPolyFree.
r3dPOLY* r3dPolyDuplicate(const r3dPOLY* poly);
r2dPOLY* r3dPoly2DDuplicate(const r2dPOLY* poly);
void r3dPolyFree(r3dPOLY* block);
void r3dPoly2DFree(r2dPOLY* block);

// 1 when the counts agree and every coordinate differs by less than t.
int r3dPolyEqual(const r3dPOLY* a, const r3dPOLY* b, float t);
int r3dPoly2DEqual(const r2dPOLY* a, const r2dPOLY* b, float t);

// (V1 - V0) x (V2 - V1), unit length unless shorter than 1e-6 (then raw).
void r3dPolygonNormal(const r3dPOLY* poly, r3dV* out);
// As above; 0 when the product was too short to normalise.
int r3dPolygonNormalChecked(const r3dPOLY* poly, r3dV* out);
void r3dPolygonNormalRaw(const r3dPOLY* poly, r3dV* out);
int r3dTriangleNormal(const r3dV* p0, const r3dV* p1, const r3dV* p2, r3dV* out);
// The normal from V0, the first vertex apart from it and the first vertex off
// that ray; 0 (out untouched) when there is none.
int r3dPolygonNormalRobust(const r3dPOLY* poly, r3dV* out, float t);
int r3dPolygonNormalRobustDefault(const r3dPOLY* poly, r3dV* out);
// 1 when p is within t of the origin or ahead on the ray within the cosine tolerance t.
int r3dPointOnRay(const r3dV* origin, const r3dV* direction, const r3dV* p, float t);
int r3dPointOnRayDefault(const r3dV* origin, const r3dV* direction, const r3dV* p);

// Sum of the unsigned fan-triangle areas.
float r3dPolyArea(const r3dPOLY* poly);
float r3dPoly2DArea(const r2dPOLY* poly);
// Shoelace area, positive for counter-clockwise outlines.
float r3dPoints2DSignedArea(int n, const r2dV* v);
// 0, outputs untouched, when n is 0 or the outline has no area.
int r3dPoints2DCentroid(int n, const r2dV* v, r2dV* centre, float* area);
// Fan-weighted centroids; the area output is optional. An outline without area
// (or of fewer than three vertices) gives a centre that is not a number.
void r3dPoly2DCentroid(const r2dPOLY* poly, r2dV* centre, float* area);
void r3dPolygonCentroid(const r3dPOLY* poly, r3dV* centre, float* area);
// The same for a ring of n points, which may hold more than a polygon record.
void r3dRingCentroid(int n, const r3dV* points, r3dV* centre, float* area);
float r3dPolyPerimeter(const r3dPOLY* poly);
float r3dPoly2DPerimeter(const r2dPOLY* poly);
// Largest vertex distance; the vertices are written only when both outputs are given.
float r3dPolyDiameter(const r3dPOLY* poly, r3dV* a, r3dV* b);
float r3dPoly2DDiameter(const r2dPOLY* poly, r2dV* a, r2dV* b);
// An empty polygon gives (2000000, ...) and (-2000000, ...).
void r3dPolyBounds(const r3dPOLY* poly, r3dV* minimum, r3dV* maximum);
void r3dPoly2DBounds(const r2dPOLY* poly, r2dV* minimum, r2dV* maximum);

// New order V2, V1, V0, Vn-1, ..., V3; nothing happens below three vertices.
int r3dPoly2DReverse(r2dPOLY* poly);
void r3dPolyReverse(r3dPOLY* poly);
// Reverses a polygon whose first turn is clockwise and returns n; otherwise the
// orientation code of that turn (-1 or 0), 0 below three vertices.
int r3dPoly2DMakeCCW(r2dPOLY* poly);
// 1 when no turn at V1 to Vn-1 is clockwise.
int r3dPoly2DIsConvexCCW(const r2dPOLY* poly);
int r3dQuad2DIsSelfIntersecting(const r2dPOLY* poly);
int r3dPoly2DIsSimpleCCW(const r2dPOLY* poly);
// Removes vertices equal (within 0.01) to their successor; 1 when three or more remain.
int r3dPoly2DRemoveDuplicates(r2dPOLY* poly);
int r3dPolyRemoveDuplicates(r3dPOLY* poly);
