#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

#include "math/r3d/records.h"

// Small builders shared by the geometry tests.
namespace shapes {

inline r2dPOLY poly2(std::initializer_list<r2dV> pts) {
  r2dPOLY p{};
  for (const r2dV& v : pts) p.v[p.count++] = v;
  return p;
}

inline r3dPOLY poly3(std::initializer_list<r3dV> pts) {
  r3dPOLY p{};
  for (const r3dV& v : pts) p.v[p.count++] = v;
  return p;
}

// (u, v) become (u, 0, v).
inline r3dPOLY onGround(const r2dPOLY& p) {
  r3dPOLY out{};
  out.count = p.count;
  for (int i = 0; i < p.count; ++i) out.v[i] = {p.v[i].x, 0.0f, p.v[i].y};
  return out;
}

// The regular n-gon of radius r about c, counter-clockwise.
inline r2dPOLY regular(int n, float r, r2dV c = {0, 0}, float phase = 0) {
  r2dPOLY p{};
  p.count = n;
  for (int i = 0; i < n; ++i) {
    float a = phase + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    p.v[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  return p;
}

// Counter-clockwise random outlines about c: convex ones on an ellipse, star-shaped
// (simple, usually concave) ones with random radii.
inline r2dPOLY randomPolygon(std::mt19937& rng, int n, bool convex, r2dV c = {0, 0}) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  float gaps[kR3dPolyCapacity];
  float total = 0;
  for (int i = 0; i < n; ++i) total += gaps[i] = 0.3f + unit(rng);
  float rx = 1.0f + 2.0f * unit(rng), ry = 1.0f + 2.0f * unit(rng);
  r2dPOLY p{};
  p.count = n;
  float a = 6.2831853f * unit(rng);
  for (int i = 0; i < n; ++i) {
    float r = convex ? 1.0f : 0.3f + 0.7f * unit(rng);
    p.v[i] = {c.x + rx * r * std::cos(a), c.y + ry * r * std::sin(a)};
    a += 6.2831853f * gaps[i] / total;
  }
  return p;
}

inline void expectNear(const r3dV& a, const r3dV& b, float t = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, t);
  EXPECT_NEAR(a.y, b.y, t);
  EXPECT_NEAR(a.z, b.z, t);
}

inline void expectNear(const r2dV& a, const r2dV& b, float t = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, t);
  EXPECT_NEAR(a.y, b.y, t);
}

}  // namespace shapes
