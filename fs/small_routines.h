#pragma once

#include "core/mem/pool.h"

namespace mem {

// Whether this is the last reference to its pool; the count is read without a lock.
bool isSoleOwner(const PoolRef& ref);

}  // namespace mem

// Single-precision helpers. Vectors are consecutive floats; a 2D transform is
// three rows of three (x axis, y axis, translation), of which the first two
// columns are read.
void r3dMulAdd(const float a[3], const float b[3], float s, float out[3]);
void r3dScale(const float v[3], float s, float out[3]);
void r3dTransformPoint2D(const float p[2], float out[2], const float m[9]);
float r3dLengthSq2D(const float v[2]);
// b > |a|; false when either is not a number.
bool r3dAbsLess(float a, float b);
// t mapped from c..d onto a..b; a when the interval is (nearly) empty.
float r3dRemap(float a, float b, float c, float d, float t);
// As r3dRemap, with t held inside c..d.
float r3dRemapClamped(float a, float b, float c, float d, float t);
// low when x < low, else high when x > high, else x.
float r3dClamp(float low, float high, float x);
