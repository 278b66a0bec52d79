/*
 * Times the math library's frustum tests, box overlap, enclosing cone, light-view fit, 2D hulls
 * and 4 x 4 matrix operations, with GLM or GEOS doing comparable work beside some of them. The
 * frustum cases share one Scene, built on first use; the others generate their points or matrices
 * from fixed seeds before their loops. Results go to DoNotOptimize so that the work is not
 * discarded.
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "math/convex_hull/convex_hull.h"
#include "math/enclosing_cone/enclosing_cone.h"
#include "math/frustum/frustum.h"
#include "math/hexahedron/hexahedron.h"
#include "math/light_view/light_view.h"
#include "math/types/matrix44.h"

namespace {

using math::Matrix44;
using math::Vector4;

constexpr int kObjects = 1024;

// Every call advances the shared generator, so adding or reordering calls changes all values drawn
// after it.
float uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// GLM indexes by column, so column i of g becomes row i of m: a translation in g[3] ends up in
// m.m[3]. The result is the row-vector form of the same transform.
Matrix44 fromGlm(const glm::mat4& g) {
  Matrix44 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = g[i][j];
  }
  return m;
}

// A right-handed camera with depth from 0 to 1, a field of view of 1 radian, and near and far
// planes at 0.5 and 200.
glm::mat4 cameraViewProjection() {
  return glm::perspectiveRH_ZO(1.0f, 1.5f, 0.5f, 200.0f) *
         glm::lookAtRH(glm::vec3(10, 8, 40), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
}

// Three views of the same 1024 objects: a sphere, the axis-aligned cube around it, and a rotated
// frame at the same centre.
struct Scene {
  math::Frustum frustum;
  std::vector<math::Sphere> spheres;
  std::vector<math::AABB> boxes;
  std::vector<Matrix44> boxToWorld;

  Scene() {
    frustum.setFromMatrix(fromGlm(cameraViewProjection()));
    std::mt19937 rng(1);
    for (int i = 0; i < kObjects; ++i) {
      float x = uniform(rng, -120, 120), y = uniform(rng, -20, 20), z = uniform(rng, -120, 120);
      float r = uniform(rng, 0.5f, 4);
      spheres.push_back({{x, y, z, 0}, r});
      boxes.push_back({{x - r, y - r, z - r, 0}, {x + r, y + r, z + r, 0}});
      // The axis keeps y at 1, so it can't have zero length when normalised.
      glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)), uniform(rng, -3, 3),
                                glm::normalize(glm::vec3(uniform(rng, -1, 1), 1, uniform(rng, -1, 1))));
      boxToWorld.push_back(fromGlm(m));
    }
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

void BM_FrustumSphere(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int visible = 0;
    // Summing the results gives the compiler one value that depends on every test.
    for (const math::Sphere& sphere : s.spheres) visible += s.frustum.intersectsSphere(sphere);
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrustumSphere);

void BM_FrustumAABB(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int visible = 0;
    for (const math::AABB& box : s.boxes) visible += s.frustum.intersectsAABB(box);
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrustumAABB);

// The same farthest-corner test written with GLM vectors.
void BM_GlmFrustumAABB(benchmark::State& state) {
  const Scene& s = scene();
  glm::vec4 planes[6];
  // Planes and boxes are converted to GLM types before the loop, so only the test itself is timed.
  for (int i = 0; i < 6; ++i) {
    const Vector4& p = s.frustum.planes[i];
    planes[i] = {p.x, p.y, p.z, p.w};
  }
  std::vector<std::array<glm::vec3, 2>> boxes;
  for (const math::AABB& b : s.boxes) boxes.push_back({glm::vec3(b.min.x, b.min.y, b.min.z), glm::vec3(b.max.x, b.max.y, b.max.z)});
  for (auto _ : state) {
    int visible = 0;
    for (const auto& b : boxes) {
      bool in = true;
      for (const glm::vec4& p : planes) {
        // Takes max where the normal's component is positive and min elsewhere, the corner
        // farthest along the normal: (1, -2, 0) picks max.x, min.y, min.z. If even that corner is
        // behind the plane, the whole box is outside.
        glm::vec3 corner = glm::mix(b[0], b[1], glm::greaterThan(glm::vec3(p), glm::vec3(0)));
        in = in && glm::dot(glm::vec3(p), corner) + p.w >= 0.0f;
      }
      visible += in;
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GlmFrustumAABB);

void BM_FrustumTransformedBox(benchmark::State& state) {
  const Scene& s = scene();
  // A cube of half-size 1; each matrix only rotates and moves it, so the sphere's radius plays no
  // part here.
  math::AABB local = {{-1, -1, -1, 0}, {1, 1, 1, 0}};
  for (auto _ : state) {
    int visible = 0;
    for (const Matrix44& m : s.boxToWorld) visible += math::testBoxAgainstFrustumPlanes(s.frustum, m, local);
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrustumTransformedBox);

// A light's box against one slice of the camera frustum, as the shadow fit does.
void BM_HexahedronOverlapPerSlice(benchmark::State& state) {
  glm::mat4 inv = glm::inverse(cameraViewProjection());
  Vector4 slice[8];
  // Corners run round the face; k 0 to 3 is the near face and 4 to 7 the far one, so k = 5 is (1,
  // -1) on the far face. Both boxes are built in this order.
  const float ndc[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 8; ++k) {
    // Depths 0.95 and 0.995 lie about 9.5 and 67 units in front of the camera, since perspective
    // depth crowds towards 1. The division by w below brings the point back to world space.
    glm::vec4 p = inv * glm::vec4(ndc[k % 4][0], ndc[k % 4][1], k < 4 ? 0.95f : 0.995f, 1.0f);
    slice[k] = {p.x / p.w, p.y / p.w, p.z / p.w, 0};
  }
  // The scale applies first, then the rotation: a cube of half-size 30 about the origin. The
  // transform is affine, so its corners need no division by w.
  glm::mat4 light = glm::scale(glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 0.5f))),
                               glm::vec3(30, 30, 30));
  Vector4 lightBox[8];
  for (int k = 0; k < 8; ++k) {
    glm::vec4 p = light * glm::vec4(ndc[k % 4][0], ndc[k % 4][1], k < 4 ? -1.0f : 1.0f, 1.0f);
    lightBox[k] = {p.x, p.y, p.z, 0};
  }
  std::array<Vector4, math::kHexahedronOverlapCapacity> out;
  std::uint32_t n = 0;
  for (auto _ : state) {
    n = math::hexahedronIntersectionPoints(lightBox, slice, out, 0.0001f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = n;
}
BENCHMARK(BM_HexahedronOverlapPerSlice);

// Seen from the origin, every point lies within about 19.5 degrees of the z axis, the worst case
// being (5, 5, 20). The seed is fixed, so a cloud of 64 is the first 64 points of the cloud of
// 1024.
std::vector<Vector4> coneCloud(int n) {
  std::mt19937 rng(2);
  std::vector<Vector4> pts;
  for (int i = 0; i < n; ++i) pts.push_back({uniform(rng, -5, 5), uniform(rng, -5, 5), uniform(rng, 20, 40), 1});
  return pts;
}

void BM_MinimalEnclosingCone1024(benchmark::State& state) {
  std::vector<Vector4> pts = coneCloud(1024);
  Vector4 axis;
  float angle;
  for (auto _ : state) {
    math::minimalEnclosingCone({0, 0, 0, 0}, pts.data(), 1024, axis, angle);
    benchmark::DoNotOptimize(angle);
  }
}
BENCHMARK(BM_MinimalEnclosingCone1024);

void BM_FitLightViewByHull(benchmark::State& state) {
  // range(0) is the Arg value given at registration, 64 or 1024 points.
  std::vector<Vector4> pts = coneCloud(static_cast<int>(state.range(0)));
  math::LightViewProjection out;
  for (auto _ : state) {
    math::fitLightView(out, {0.3f, -1, 0.2f, 0}, pts, math::kLightViewHullEdge);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FitLightViewByHull)->Arg(64)->Arg(1024);

// Same points and direction as the hull case; only the last argument to fitLightView differs, so
// the two timings compare directly.
void BM_FitLightViewBySteps(benchmark::State& state) {
  std::vector<Vector4> pts = coneCloud(static_cast<int>(state.range(0)));
  math::LightViewProjection out;
  for (auto _ : state) {
    math::fitLightView(out, {0.3f, -1, 0.2f, 0}, pts, math::kLightViewSteps);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FitLightViewBySteps)->Arg(64)->Arg(1024);

std::vector<Vector4> hullCloud() {
  std::mt19937 rng(3);
  std::vector<Vector4> pts;
  for (int i = 0; i < 1024; ++i) pts.push_back({uniform(rng, -1, 1), uniform(rng, -1, 1), 0, 0});
  return pts;
}

void BM_ConvexHull2D1024(benchmark::State& state) {
  const std::vector<Vector4> src = hullCloud();
  std::vector<Vector4> pts;
  for (auto _ : state) {
    // The hull function takes a writable array, so each pass starts from a fresh copy. The copy is
    // timed, but after the first pass it reuses the vector's storage.
    pts = src;
    benchmark::DoNotOptimize(math::convexHull2D(1024, pts.data()));
  }
}
BENCHMARK(BM_ConvexHull2D1024);

void BM_GiftWrapHull2D1024(benchmark::State& state) {
  const std::vector<Vector4> src = hullCloud();
  std::vector<Vector4> pts;
  for (auto _ : state) {
    // The same copy as in the case above, so it weighs equally on both.
    pts = src;
    benchmark::DoNotOptimize(math::giftWrapHull2D(1024, pts.data()));
  }
}
BENCHMARK(BM_GiftWrapHull2D1024);

void BM_GeosConvexHull1024(benchmark::State& state) {
  GEOSContextHandle_t ctx = GEOS_init_r();
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, 1024, 2);
  const std::vector<Vector4> src = hullCloud();
  for (unsigned i = 0; i < 1024; ++i) GEOSCoordSeq_setXY_r(ctx, seq, i, src[i].x, src[i].y);
  // The line string takes ownership of seq, so only line is destroyed at the end.
  GEOSGeometry* line = GEOSGeom_createLineString_r(ctx, seq);
  for (auto _ : state) {
    GEOSGeometry* hull = GEOSConvexHull_r(ctx, line);
    benchmark::DoNotOptimize(hull);
    // Each hull is a new geometry owned by the caller, so freeing it is part of the timed work.
    GEOSGeom_destroy_r(ctx, hull);
  }
  GEOSGeom_destroy_r(ctx, line);
  GEOS_finish_r(ctx);
}
BENCHMARK(BM_GeosConvexHull1024);

std::vector<Matrix44> randomMatrices() {
  std::mt19937 rng(4);
  std::vector<Matrix44> ms(kObjects);
  for (Matrix44& m : ms) {
    for (int i = 0; i < 4; ++i) {
      // Diagonal entries fall between 3 and 5, while the other three in a row add up to at most 3
      // in size. That keeps the matrices well suited to inversion.
      for (int j = 0; j < 4; ++j) m.m[i][j] = uniform(rng, -1, 1) + (i == j ? 4.0f : 0.0f);
    }
  }
  return ms;
}

// Op is a template argument, so the call target is fixed at compile time and no run-time pointer
// adds to the cost. It must be a static function that takes the output first.
template <void (*Op)(Matrix44&, const Matrix44&)>
void matrixUnary(benchmark::State& state) {
  const std::vector<Matrix44> ms = randomMatrices();
  Matrix44 out;
  for (auto _ : state) {
    for (const Matrix44& m : ms) {
      Op(out, m);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_Matrix44Inverse(benchmark::State& state) { matrixUnary<&Matrix44::inverse>(state); }
BENCHMARK(BM_Matrix44Inverse);
void BM_Matrix44InverseSimd(benchmark::State& state) { matrixUnary<&Matrix44::inverseSimd>(state); }
BENCHMARK(BM_Matrix44InverseSimd);

void BM_GlmInverse(benchmark::State& state) {
  std::vector<glm::mat4> ms;
  // The fixed seed yields the same matrices as the Matrix44 cases, and the copy keeps their memory
  // layout.
  for (const Matrix44& m : randomMatrices()) {
    glm::mat4 g;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) g[i][j] = m.m[i][j];
    }
    ms.push_back(g);
  }
  for (auto _ : state) {
    for (const glm::mat4& m : ms) {
      glm::mat4 out = glm::inverse(m);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GlmInverse);

void BM_Matrix44Multiply(benchmark::State& state) {
  const std::vector<Matrix44> ms = randomMatrices();
  Matrix44 out;
  for (auto _ : state) {
    // Multiplies neighbours, so 1024 matrices make 1023 products, which is why the item count is
    // kObjects - 1.
    for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
      Matrix44::multiply(out, ms[i], ms[i + 1]);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * (kObjects - 1));
}
BENCHMARK(BM_Matrix44Multiply);

void BM_GlmMultiply(benchmark::State& state) {
  std::vector<glm::mat4> ms;
  for (const Matrix44& m : randomMatrices()) {
    glm::mat4 g;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) g[i][j] = m.m[i][j];
    }
    ms.push_back(g);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
      // The operands are swapped because rows were loaded as columns: a transposed product
      // reverses its factors, so this matches row-major ms[i] times ms[i + 1].
      glm::mat4 out = ms[i + 1] * ms[i];
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * (kObjects - 1));
}
BENCHMARK(BM_GlmMultiply);

}  // namespace
