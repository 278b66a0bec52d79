#pragma once

#include "math/r3d/records.h"

// Clipping. Results: 1 when fewer than three vertices (or nothing) remain, -1
// when nothing was cut, 0 when cut. A result that would not fit a polygon's 20
// vertices also gives 1, with nothing written past the record. After 1 the
// destination's contents are not meaningful. Source and destination may be the
// same record.

// Keeps the part to the left of the directed line A to B.
int r3dClipPoly2DByLine(const r2dV* a, const r2dV* b, const r2dPOLY* src, r2dPOLY* dst);
// Keeps the part inside a counter-clockwise convex clip polygon; 0 when any of
// its edges cut.
int r3dClipPoly2DByConvex(const r2dPOLY* src, const r2dPOLY* clip, r2dPOLY* dst);
// 1 with the mean of the result's first three vertices, 0 when nothing remains.
int r3dClipPoly2DByConvexCentroid(const r2dPOLY* src, const r2dPOLY* clip, r2dV* centre);

// Keep z >= value, z <= value; the Alt form ignores its first argument.
int r3dClipPolyAboveZ(float z, const r3dPOLY* src, r3dPOLY* dst);
int r3dClipPolyBelowZ(float z, const r3dPOLY* src, r3dPOLY* dst);
int r3dClipPolyAboveZAlt(int ignored, float z, const r3dPOLY* src, r3dPOLY* dst);
// keepAbove 1 keeps y >= value, 0 keeps y <= value.
int r3dClipPolyY(int keepAbove, float y, const r3dPOLY* src, r3dPOLY* dst);

// Edge codes of a point against a rectangle: 1 u < x1, 8 v < y1, 4 u > x2, 2 v > y2.
inline constexpr int kR3dBelowX1 = 1;
inline constexpr int kR3dAboveY2 = 2;
inline constexpr int kR3dAboveX2 = 4;
inline constexpr int kR3dBelowY1 = 8;
int r3dOutcode2D(const r2dV* p, const r3dRECT* rect);
// The rectangle of an outline's opposite corners V0 and V2.
void r3dRectFromOutline(const r2dPOLY* outline, r3dRECT* rect);

// The sides some vertex lies beyond and how many: -1 when none, else 0.
int r3dRectClipCodes(const r2dPOLY* poly, const r3dRECT* rect, int* bits, int* passes);
int r3dOutlineClipCodes(const r2dPOLY* poly, const r2dPOLY* outline, int* bits, int* passes);
// One pass per set bit in the order 1, 8, 4, 2; passes must be the number of set bits.
int r3dClipPoly2DRectPasses(const r3dRECT* rect, const r2dPOLY* src, r2dPOLY* dst, int bits, int passes);
int r3dClipPoly2DToRect(const r2dPOLY* src, const r3dRECT* rect, r2dPOLY* dst);
int r3dClipPoly2DToOutline(const r2dPOLY* src, const r2dPOLY* outline, r2dPOLY* dst);

// Cohen-Sutherland: 1 outside, -1 wholly inside (outputs are copies), 0 clipped.
int r3dClipSegmentToRect2D(const r2dV* p, const r2dV* q, const r2dPOLY* outline, r2dV* p2, r2dV* q2);
// The same on x and y; a moved end's depth z is interpolated linearly in 1/z.
int r3dClipScreenSegmentToRect(const r3dV* p, const r3dV* q, const r2dPOLY* outline, r3dV* p2, r3dV* q2);
// Orders P.z <= Q.z in place and lifts P to zlow: 1 when the segment lies below
// zlow or rises above zhigh, else 0 when P moved and -1 when not.
int r3dClipSegmentZRange(float zlow, float zhigh, r3dV* p, r3dV* q);

// With the flag, 1 when value > p.y; without, 1 when value < p.y.
int r3dBeyondY(int flag, float value, const r2dV* p);
// Leaves the larger value in a.
void r3dOrderDescending(float* a, float* b);
