#pragma once

#include <gtest/gtest.h>

#include <random>

#include <glm/glm.hpp>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

// A row-vector matrix has the memory of GLM's column-vector matrix of the same
// transform, so converting is a copy and p x M is glm's M * p.
namespace testing_math {

inline glm::mat4 toGlm(const math::Matrix44& m) {
  glm::mat4 g;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) g[i][j] = m.m[i][j];
  }
  return g;
}

inline math::Matrix44 fromGlm(const glm::mat4& g) {
  math::Matrix44 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = g[i][j];
  }
  return m;
}

inline glm::vec4 toGlm(const math::Vector4& v) { return {v.x, v.y, v.z, v.w}; }
inline math::Vector4 fromGlm(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

inline void expectNear(const math::Vector4& a, const math::Vector4& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

inline void expectNear(const math::Matrix44& a, const math::Matrix44& b, float tol) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << j;
  }
}

inline math::Matrix44 identity() { return fromGlm(glm::mat4(1.0f)); }

inline float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline math::Vector4 randomVector(std::mt19937& rng, float lo, float hi) {
  return {uniform(rng, lo, hi), uniform(rng, lo, hi), uniform(rng, lo, hi), 0.0f};
}

}  // namespace testing_math
