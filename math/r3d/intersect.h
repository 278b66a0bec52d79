#pragma once

#include "math/r3d/records.h"

// 1 when the segments AB and CD meet; the point is optional and is written once
// the lines are found to cross within CD, even when it then falls outside AB.
// Segments that only touch at an end count.
int r3dSegmentsIntersect2D(const r2dV* a, const r2dV* b, const r2dV* c, const r2dV* d, r2dV* point);
