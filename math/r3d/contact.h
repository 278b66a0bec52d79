#pragma once

#include "math/r3d/records.h"

// Contacts of circles, spheres, points and segments with polygons wound
// counter-clockwise about their normal. Outputs are optional unless said otherwise.

// Circles in the ground plane (x and z of the centre and of the vertices).
// 1 when a vertex lies within r (inclusive) or an edge strictly nearer than r.
int r3dCircleTouchesPolygonXZ(const r3dV* centre, float r, const r3dPOLY* poly);
// The same for a ring of count points, which may hold more than a polygon record.
int r3dCircleTouchesRingXZ(const r3dV* centre, float r, int count, const r3dV* points);
// 1 when a vertex, or the inside of an edge, lies strictly nearer than r.
int r3dCircleTouchesOutlineXZ(const r3dPOLY* poly, const r3dV* centre, float r);
// 1 when the centre lies in the polygon or the circle touches its outline.
int r3dCircleInPolygonXZ(const r3dPOLY* poly, const r3dV* centre, float r);

// 1 when the sphere of radius r touches the polygon (the front only unless
// twoSided), with the contact point and its distance from the centre.
int r3dSpherePolygonContact(const r3dV* centre, const r3dPOLY* poly, const r3dV* normal, int twoSided, r3dV* point,
                            float* distance, float r);

inline constexpr int kR3dContactNone = 0;
inline constexpr int kR3dContactFace = 1;
inline constexpr int kR3dContactEdge = 2;
inline constexpr int kR3dContactVertex = 3;

struct r3dSPHERECONTACT {
  const r3dV* centre;
  const r3dPOLY* polygon;
  const r3dV* normal;
  int twoSided;
  float r;
  float* distance;  // optional outputs
  r3dV* point;
  int* index;  // the vertex, or an edge's first vertex
};

// The kind of contact: none, face, edge or vertex.
int r3dSpherePolygonContactEx(const r3dSPHERECONTACT* query);
// The same question for a ring of count points.
int r3dSphereRingContact(const r3dV* centre, int count, const r3dV* points, const r3dV* normal, int twoSided, float r,
                         float* distance, r3dV* point, int* index);

// 1 when p lies in front of the plane by 1e-6 to x and within x of the polygon.
// The polygon's frame may be passed to save building it.
int r3dPointNearPolygon(const r3dV* p, const r3dPOLY* poly, const r3dV* normal, const r3dMATR* frame, float x);
// The distance (required) from a point on the front side; 0 when p lies behind.
int r3dPointPolygonDistanceFront(const r3dV* p, const r3dPOLY* poly, const r3dV* ignored, float* distance);
// The distance from either side.
float r3dPointPolygonDistance(const r3dV* p, const r3dPOLY* poly);
// The nearest point and its distance (both required) for p in front by 1e-6 or more.
int r3dClosestPointOnPolygon(const r3dV* p, const r3dPOLY* poly, const r3dV* normal, r3dV* point, float* distance);

// The closest pair of segment and polygon when nearer than the limit (outputs required).
int r3dSegmentPolygonClosest(const r3dV* a, const r3dV* b, const r3dPOLY* poly, const r3dV* normal, r3dV* onSegment,
                             r3dV* onPolygon, float* distance, float limit);
// The same for the segment from P up by length, against the polygon cut to that height.
int r3dVerticalSegmentPolygonDistance(const r3dV* p, float length, const r3dPOLY* poly, const r3dV* normal,
                                      r3dV* onSegment, r3dV* onPolygon, float* distance, float limit);
