#pragma once

#include "math/r3d/records.h"

// Float rectangles (x1, y1, x2, y2) and integer cell rectangles whose x2 and y2
// are exclusive. Empty float rectangles run from the largest float to its
// negation, empty cell rectangles from INT32_MAX to INT32_MIN.

void r3dRectReset(r3dRECT* rect);
void r3dRectAddPoint(r3dRECT* rect, const r2dV* p);
void r3dRectOfPoints(const r2dV* points, int n, r3dRECT* rect);
// An extent narrower than 1e-6 becomes 0.01.
void r3dRectOfPointsMin(const r2dV* points, int n, r3dRECT* rect);
void r3dRectInflate(r3dRECT* rect, float x);
int r3dRectHasSize(const r3dRECT* rect, float x);
// (x1, y1), (x2, y1), (x2, y2), (x1, y2)
void r3dRectToOutline(const r3dRECT* rect, r2dPOLY* out);
// 1 when inner is empty or lies within outer, edges included.
int r3dRectContains(const r3dRECT* outer, const r3dRECT* inner);
void r3dRectUnion(const r3dRECT* a, const r3dRECT* b, r3dRECT* out);
// Snaps outward to the grid of origin (ox, oy) and step (sx, sy); a step below
// 1e-6 only widens the far side by the step.
void r3dRectSnap(const r3dRECT* src, float ox, float sx, float oy, float sy, r3dRECT* dst);
// The cells the rectangle covers; returns the new y2. Cells beyond the 32-bit
// range are held at its ends.
int r3dRectToCells(const r3dRECT* rect, float ox, float sx, float oy, float sy, r3dRECTI* out);

void r3dRectIReset(r3dRECTI* rect);
void r3dRectIAddPoint(r3dRECTI* rect, const r2dVI* p);
void r3dRectIOfPoints(const r2dVI* points, int n, r3dRECTI* rect);
void r3dRectIInflate(r3dRECTI* rect, int a);
int r3dRectIHasSize(const r3dRECTI* rect, int a);
