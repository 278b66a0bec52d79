#pragma once

#include <cmath>

#include "game/rubbish_grass/decal_data.h"

// The few vector steps the decals need, on the images' float triples.
namespace game::rubbish_grass::detail {

struct Vec3 {
  float x, y, z;
};

inline Vec3 vec(const float* v) { return {v[0], v[1], v[2]}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero.
inline Vec3 normalised(Vec3 a) {
  float length = std::sqrt(dot(a, a));
  return length > 0.0f ? a * (1.0f / length) : a;
}

}  // namespace game::rubbish_grass::detail
