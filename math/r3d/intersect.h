#pragma once

#include "math/r3d/records.h"

// Intersections of rays, lines and segments with planes, polygons, circles and
// each other. A ray's parameter t is in units of its direction. A plane given by
// a polygon uses V0 as its point. Results are 1 on a hit, 0 otherwise; outputs
// (optional unless said otherwise) are written only on a hit.

// Against a plane. "Front" forms need the direction to point against the normal;
// "Ray" forms need t >= 0; "Line" forms accept any t.
int r3dRayPlaneFrontPoly(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal);
int r3dRayPlaneFrontPolyT(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point,
                          const r3dV* normal, float* t);
// Front only, or either side when twoSided is not 0.
int r3dRayPlaneSided(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, int twoSided, r3dV* point,
                     const r3dV* normal, float* t);
int r3dRayPlaneFront(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                     float* t);
int r3dLinePlanePoly(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal);
int r3dLinePlanePolyT(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point, const r3dV* normal,
                      float* t);
int r3dLinePlane(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                 float* t);
int r3dLinePlaneSimple(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point);
// Either side, t >= 0.
int r3dRayPlaneForward(const r3dV* origin, const r3dV* dir, const r3dV* planePoint, const r3dV* normal, r3dV* point,
                       float* t);
// The point of the plane straight above or below the origin.
int r3dVerticalLinePlane(const r3dV* origin, const r3dV* planePoint, const r3dV* normal, r3dV* point);
// The normal from r3dPolygonNormal.
int r3dRayPolygonPlaneFront(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point);
int r3dLinePolygonPlane(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, r3dV* point);

// The ray's plane hit within maxT that lies in the polygon. Null geometry gives 0.
int r3dRayPolygonHit(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, const r3dV* normal, int twoSided,
                     float maxT, r3dV* point, float* t);
// One-sided, maxT 2000000.
int r3dRayPolygonHitDefault(const r3dV* origin, const r3dV* dir, const r3dPOLY* poly, const r3dV* normal,
                            r3dV* point, float* t);
int r3dSegmentPolygonHit(const r3dV* a, const r3dV* b, const r3dPOLY* poly, const r3dV* normal, r3dV* point);
// The same for a ring of count points, which may hold more than a polygon record.
int r3dSegmentRingHit(const r3dV* a, const r3dV* b, int count, const r3dV* points, const r3dV* normal, r3dV* point);
// The line where two planes meet: its point nearest the origin and its unit
// direction normal1 x normal2 (both outputs required). 0 for parallel planes.
int r3dPlanePlaneLine(const r3dV* point1, const r3dV* normal1, const r3dV* point2, const r3dV* normal2,
                      r3dV* point, r3dV* direction);

// 2D and ground-plane forms. The XZ forms give points as (x, 0, z).
// Lines AB and CD: the point (required) on CD's line.
int r3dLineIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point);
int r3dLineIntersectXZ(const r3dV* a, const r3dV* b, const r3dV* c, const r3dV* d, r3dV* point);
// Segments AB and CD; touching ends count. The point is written once the lines
// cross within CD, even when it then falls outside AB.
int r3dSegmentsIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point);
int r3dSegmentsIntersectXZ(const r3dV* a, const r3dV* b, const r3dV* c, const r3dV* d, r3dV* point);
// t (required) with t >= -0.001 along the ray.
int r3dRaySegmentXZ(const r3dV* origin, const r3dV* dir, const r3dV* a, const r3dV* b, float* t);
int r3dRaySegment2D(const r2dV* origin, const r2dV* dir, const r2dV* a, const r2dV* b, r2dV* point);
// Against the line through p with direction l.
int r3dRayLine2D(const r2dV* origin, const r2dV* dir, const r2dV* p, const r2dV* l, r2dV* point);
// Two rays bounded by max1 and max2.
int r3dRayRay2D(const r2dV* o1, const r2dV* d1, float max1, const r2dV* o2, const r2dV* d2, float max2,
                r2dV* point);
// The nearer crossing with the circle; an origin inside the circle gives 0.
int r3dRayCircleXZ(const r3dV* origin, const r3dV* dir, const r3dV* centre, float r, float* t);
int r3dRayCircleXZPoint(const r3dV* origin, const r3dV* dir, const r3dV* centre, float r, r3dV* point);
// Number of crossings, the farther (larger parameter) first. Without the
// two-slot output only a tangent is counted.
int r3dSegmentCircle2D(const r2dV* a, const r2dV* b, const r2dV* centre, float r, r2dV points[2]);
// Two 3D lines coplanar within t: their crossing, solved in the XY projection.
int r3dLineIntersect3D(const r3dV* p0, const r3dV* p1, const r3dV* q0, const r3dV* q1, r3dV* point, float t);

// Where the outline meets an axis plane: crossings of edges whose ends lie
// strictly apart, and the vertices on the plane, in edge order from the closing
// edge. 1 when there are exactly two (both outputs required).
// y = value gives (x, z) pairs, x = value (z, y) pairs, z = value (x, y) pairs.
int r3dPolyCutY(const r3dPOLY* poly, float value, r2dV* first, r2dV* second);
int r3dPolyCutX(const r3dPOLY* poly, float value, r2dV* first, r2dV* second);
int r3dPolyCutZ(const r3dPOLY* poly, float value, r2dV* first, r2dV* second);
