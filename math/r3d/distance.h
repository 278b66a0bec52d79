#pragma once

#include "math/r3d/records.h"

// Distances and closest points. A segment runs from A (t = 0) to B (t = 1).
// Outputs are optional unless said otherwise; the "Within" forms write nothing
// and return 0 unless the distance is strictly below the limit.

// |(p - V0) . normal| and its signed form; the Polygon forms use r3dPolygonNormal.
float r3dPlaneDistancePoly(const r3dV* p, const r3dPOLY* poly, const r3dV* normal);
float r3dPlaneSignedDistancePoly(const r3dV* p, const r3dPOLY* poly, const r3dV* normal);
float r3dPolygonPlaneDistance(const r3dV* p, const r3dPOLY* poly);
float r3dPolygonPlaneSignedDistance(const r3dV* p, const r3dPOLY* poly);

// Point to segment in one coordinate plane; the closest point keeps A's third
// coordinate. A segment shorter than 1e-3 in the plane measures to A.
float r3dPointSegDistSqXZ(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest);
float r3dPointSegDistSqYZ(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest);
float r3dPointSegDistSqXY(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest);
float r3dPointSegDistXZ(const r3dV* p, const r3dV* a, const r3dV* b);
float r3dPointSegDistXZClosest(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest);

// 2D point to segment; only a segment of length exactly 0 measures to A. t is
// 0, 1 or the parameter of the foot.
float r3dPointSegDistSq2D(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest, float* t);
float r3dPointSegDist2DFull(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest, float* t);
float r3dPointSegDist2DClosest(const r2dV* p, const r2dV* a, const r2dV* b, r2dV* closest);
float r3dPointSegDist2D(const r2dV* p, const r2dV* a, const r2dV* b);

// 3D point to segment within a limit; t is clamped to [0, 1].
int r3dPointSegDistWithin(const r3dV* p, const r3dV* a, const r3dV* b, float limit, float* distance, r3dV* closest,
                          float* t);
// Squared form, in its historical argument order; t before clamping.
int r3dPointSegDistSqWithin(const r3dV* b, float* distanceSq, r3dV* closest, float* t, const r3dV* p, const r3dV* a,
                            float limit);
int r3dPointSegDistSqWithin2(const r3dV* p, const r3dV* a, const r3dV* b, float limit, float* distanceSq,
                             r3dV* closest);
// The plain distance, whatever its size.
float r3dPointSegDistance(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* closest, float* t);
float r3dPointSegDistanceOnly(const r3dV* p, const r3dV* a, const r3dV* b);

// 1 when no coordinate of q - p exceeds x in magnitude and |q - p| < x.
int r3dPointsWithin(const r3dV* p, const r3dV* q, float x, float* distanceSq);

// Distance to the line through A and B; not finite when A = B.
float r3dPointLineDistance(const r3dV* p, const r3dV* a, const r3dV* b);
float r3dPointLineDistanceFoot(const r3dV* p, const r3dV* a, const r3dV* b, r3dV* foot);
float r3dLineLineDistance(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1);

float r3dSegSegDistSq2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d);
// 0 when A lies in the convex polygon.
float r3dSegPoly2DDistSq(const r2dV* a, const r2dV* b, const r2dPOLY* poly);
float r3dPointPoly2DOutlineDistance(const r2dV* p, const r2dPOLY* poly);

// Closest points of two segments when nearer than the limit.
int r3dSegSegClosest(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit, float* distance,
                     r3dV* onP, r3dV* onQ);
int r3dSegSegClosestSq(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit,
                       float* distanceSq, r3dV* onP, r3dV* onQ);
// 1 when the closest points lie inside both segments and at most the limit apart;
// the point is the one on P.
int r3dSegSegWithin(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, float limit, r3dV* point);
int r3dSegmentsTouch(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, r3dV* point);

// Vertex-to-chord minimum both ways; 2000000 when nothing is nearer.
float r3dPolyPolyDistance(const r3dPOLY* a, const r3dPOLY* b);
float r3dPoly2DPolyDistance(const r2dPOLY* a, const r2dPOLY* b);

// The horizontal unit vector 90 degrees from B - A; zero without horizontal extent.
void r3dSegmentSideNormalXZ(const r3dV* a, const r3dV* b, r3dV* out);
