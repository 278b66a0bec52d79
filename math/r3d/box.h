#pragma once

#include "math/r3d/records.h"

// Axis-aligned boxes. Face kinds: 0 minimum z, 1 maximum x, 2 maximum z,
// 3 minimum x, 4 minimum y, 5 maximum y. Corners C0 to C3 run (min x, min y),
// (max x, min y), (max x, max y), (min x, max y) at minimum z, C4 to C7 the
// same at maximum z. Outputs are optional unless said otherwise.

// Inclusive, with 0.0001 of slack (plus the margin x).
int r3dIsPointInBox(const r3dV* p, const r3dBBOX* box);
int r3dIsPointInBoxMargin(const r3dV* p, const r3dBBOX* box, float x);
int r3dBoxIsValid(const r3dBBOX* box);
// Empty: minimum at the largest float, maximum at its negation.
void r3dBoxReset(r3dBBOX* box);
void r3dBoxAddPoint(r3dBBOX* box, const r3dV* p);
// Bounds of n points; no points give an empty box. The Min forms give an axis
// narrower than 1e-6 the size 0.01; the XZ forms leave y alone.
void r3dBoxOfPoints(const r3dV* points, int n, r3dBBOX* out);
void r3dBoxOfPointsMin(const r3dV* points, int n, r3dBBOX* out);
void r3dBoxOfPointsXZ(const r3dV* points, int n, r3dBBOX* out);
void r3dBoxOfPointsXZMin(const r3dV* points, int n, r3dBBOX* out);
void r3dBoxFromCorners(const r3dV* a, const r3dV* b, r3dBBOX* out);
void r3dBoxInflate(r3dBBOX* box, float x);
void r3dBoxTranslate(const r3dBBOX* src, const r3dV* offset, r3dBBOX* dst);
void r3dBoxCentreAt(const r3dBBOX* src, const r3dV* p, r3dBBOX* dst);
// a grown by both corners of b, which need not be ordered.
void r3dBoxUnion(const r3dBBOX* a, const r3dBBOX* b, r3dBBOX* out);
// Axis by axis; 0 at the first axis without overlap, whose later axes stay unwritten.
int r3dBoxIntersect(const r3dBBOX* a, const r3dBBOX* b, r3dBBOX* out);
void r3dBoxClampPoint(const r3dV* p, const r3dBBOX* box, r3dV* out);
int r3dBoxContainsBox(const r3dBBOX* outer, const r3dBBOX* inner);
// Strict: boxes sharing a face do not overlap, but touch.
int r3dBoxesOverlap(const r3dBBOX* a, const r3dBBOX* b);
int r3dBoxesOverlapXZ(const r3dBBOX* a, const r3dBBOX* b);
int r3dBoxesOverlapMargin(const r3dBBOX* a, const r3dBBOX* b, float x);
int r3dBoxesTouch(const r3dBBOX* a, const r3dBBOX* b);
int r3dBoxesTouchXZ(const r3dBBOX* a, const r3dBBOX* b);
// -1 when b lies in a, 1 when they are apart, 0 otherwise.
int r3dBoxRelation(const r3dBBOX* a, const r3dBBOX* b);
// Bits 1, 2, 4 below the minimum x, y, z; 8, 16, 32 above the maximum.
int r3dOutcode3D(const r3dV* p, const r3dBBOX* box);

void r3dBoxCorners(const r3dBBOX* box, r3dV out[8]);
// Kinds outside 0 to 5 write nothing.
void r3dBoxFaceNormal(int kind, r3dV* out);
void r3dBoxFacePoint(const r3dBBOX* box, int kind, r3dV* out);
// Counter-clockwise seen from outside; a kind outside 0 to 5 sets only the count 4.
void r3dBoxFace(const r3dBBOX* box, int kind, r3dPOLY* out);
void r3dBoxToFaces(const r3dBBOX* box, r3dFACESET* out);
// The same faces wound the other way, facing in.
void r3dBoxFaceInward(const r3dBBOX* box, int kind, r3dPOLY* out);
void r3dBoxToFacesInward(const r3dBBOX* box, r3dFACESET* out);
// p within the face's rectangle (1e-6 of slack); 0 for kinds outside 0 to 5.
int r3dBoxFaceContains(const r3dBBOX* box, int kind, const r3dV* p);

// The entry point from outside, the exit point from inside: 1 with the point,
// its distance and the face kind.
int r3dRayBoxHit(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, r3dV* point, float* distance, int* kind);
// 2 when the origin is in the box; 1 with the entry point within maxDistance, else 0.
int r3dRayBoxEntry(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, float maxDistance, r3dV* point,
                   float* distance, int* kind);
// 2 when the origin is outside the box; 1 with the exit point, else 0.
int r3dRayBoxExit(const r3dV* origin, const r3dV* dir, const r3dBBOX* box, r3dV* point, float* distance, int* kind);
// 1 with the part inside the box (both outputs required), 0 when none is.
int r3dClipSegmentToBox(const r3dV* p, const r3dV* q, const r3dBBOX* box, r3dV* p2, r3dV* q2);

// 1 disjoint, 0 intersecting, -1 the polygon lies in the box.
int r3dPolygonBoxRelation(const r3dPOLY* poly, const r3dBBOX* box, const r3dV* normal);
int r3dPolygonBoxRelationOwnNormal(const r3dPOLY* poly, const r3dBBOX* box);
// The (x, z) footprint against the box's (x, z) rectangle: 1 outside, -1 inside, 0 crossing.
int r3dPolygonFootprintVsBox(const r3dPOLY* poly, const r3dBBOX* box, const r3dV* normal);
