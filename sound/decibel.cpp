/*
 * Converts both ways through powers of two: amplitude 0.5 gives about -6 dB, and -6 dB gives about
 * 0.5.
 */
#include "sound/decibel.h"

#include <cmath>

namespace sound {

namespace {
constexpr float kDecibelsPerNeper = 8.65617f;  // 6 / ln 2
constexpr float kFloor = -96.3f;
constexpr float kDoublingsPerDecibel = 0.16666667f;
}  // namespace

// The logarithm of a negative number would be NaN, hence the floor.
float toDecibel(float v) { return v < 0 ? kFloor : std::log(v) * kDecibelsPerNeper; }

float fromDecibel(float d) { return std::exp2(d * kDoublingsPerDecibel); }

}  // namespace sound
