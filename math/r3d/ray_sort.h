#pragma once

#include "math/r3d/records.h"

// Sorts the points in place by their position along the direction; points at
// equal positions keep no particular order. Safe to call from several threads
// on different arrays. Returns 1.
int r3dSortPointsAlongRay(const r3dV* direction, int count, r3dV* points);
