/*
 * Draws triangles into a shadow map on the device, reads the map back as an image and compares it
 * with values worked out on the CPU. Casters are projected by the CPU and drawn between
 * ShadowMap::beginRender and endRender; the stored depth is then shown through drawShadowMap, so
 * tests see it as 1 - depth in an 8-bit channel and need tolerances to match. The map and the
 * caster material are fixture state built afresh for each test, and some tests change the cull
 * state before drawing. The last test draws the texel ratio graph straight into a colour target
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/post/post_passes.h"
#include "gfx/post/tests/render_fixture.h"
#include "gfx/scene/camera.h"
#include "gfx/shadow/render_texture.h"
#include "gfx/shadow/shadow_map.h"
#include "gfx/tex/default_textures.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using math::Matrix44;
using math::Vector4;

constexpr std::uint32_t kMapSize = 256;

// Takes p as a row-vector point with w = 1, ignoring p.w; the resulting out[3] must not be zero.
Vector4 projected(const Vector4& p, const Matrix44& m) {
  float out[4];
  for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3], 1.0f};
}

struct Triangle {
  Vector4 p[3];
};

// Two triangles of a quad a, b, c, d.
void quad(std::vector<Triangle>& out, Vector4 a, Vector4 b, Vector4 c, Vector4 d) {
  out.push_back({{a, b, c}});
  out.push_back({{a, c, d}});
}

// A box standing on the ground plane y = 0, which spans 20 x 20 round the origin.
const Vector4 kBoxLow{-1.5f, 0.0f, -1.0f, 0}, kBoxHigh{1.0f, 3.0f, 2.0f, 0};
constexpr float kGround = 10.0f;

std::vector<Triangle> scene() {
  std::vector<Triangle> t;
  const float g = kGround;
  quad(t, {-g, 0, -g, 0}, {g, 0, -g, 0}, {g, 0, g, 0}, {-g, 0, g, 0});
  const Vector4 lo = kBoxLow, hi = kBoxHigh;
  // Bit 0 of the index picks x, bit 1 y and bit 2 z from the low or high corner: 5, binary 101,
  // gives (1, 0, 2).
  auto c = [&](int i) { return Vector4{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 0}; };
  // Corners follow the outline of a face, because quad() cuts from first to third: 0, 1, 2, 3
  // would fold over itself.
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) quad(t, c(f[0]), c(f[1]), c(f[2]), c(f[3]));
  return t;
}

// Does the ray from p towards the light (against its direction) meet the box?
bool underTheBox(const Vector4& p, const Vector4& light) {
  // Slab test: t0 to t1 is the stretch of the ray inside the slabs seen so far. For p = (1.5, 0,
  // 2.5) and light (0.35, -0.85, 0.4), x gives 1.43 to 8.57, y 0 to 3.53 and z 1.25 to 8.75, so
  // 1.43 to 3.53 is left and the box is hit.
  float t0 = 1e-3f, t1 = 1e30f;
  const float o[3] = {p.x, p.y, p.z}, d[3] = {-light.x, -light.y, -light.z};
  const float lo[3] = {kBoxLow.x, kBoxLow.y, kBoxLow.z}, hi[3] = {kBoxHigh.x, kBoxHigh.y, kBoxHigh.z};
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(d[a]) < 1e-9f) {
      if (o[a] < lo[a] || o[a] > hi[a]) return false;
      continue;
    }
    float ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
    t0 = std::max(t0, std::min(ta, tb));
    t1 = std::min(t1, std::max(ta, tb));
  }
  return t0 <= t1;
}

// The map's pixel (x right, y down) of a normalised device point.
std::pair<float, float> mapPixel(const Vector4& ndc) {
  // Device y points up and map rows run down, hence 1 - y. The point (-1, 1) gives (0, 0), but x =
  // 1 gives 256, one past the last column, so the result needs a bounds check.
  return {(ndc.x + 1) * 0.5f * kMapSize, (1 - ndc.y) * 0.5f * kMapSize};
}

class ShadowDrawTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal assertion returns from the base's SetUp but not from this one, so ask before going
    // on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(map.create(kMapSize, kMapSize, RenderTexture::kDepth24 | RenderTexture::kReadable));
    caster = system::makePostMaterial("PolyRenderer");
    ASSERT_NE(caster, nullptr);
    const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    caster->setMatrixArray(caster->getParamIndex("Transform"), &identity, 1);
    // Depth tested and written, clockwise faces culled.
    caster->setPassState(0, Material::kDepthWord, 0x103);
    caster->setPassState(0, Material::kCullWord, CULL_CLOCKWISE);
  }
  void TearDown() override {
    system::destroyPostMaterial(caster);
    map.destroy();
    RenderFixture::TearDown();
  }

  // The triangles projected on the CPU and drawn in normalised device space.
  void drawCasters(const std::vector<Triangle>& triangles, const Matrix44& m) {
    std::vector<PolyVertex> vertices;
    for (const Triangle& t : triangles)
      for (const Vector4& p : t.p) {
        // z / w varies linearly over a projected triangle, so points divided beforehand give the
        // same depths as an undivided draw, provided w keeps its sign across the triangle.
        Vector4 q = projected(p, m);
        vertices.push_back({q.x, q.y, q.z, 0xFFFFFFFF, 0, 0});
      }
    PolyRenderer::get()->drawWithMaterial(vertices.data(), static_cast<std::uint32_t>(vertices.size()), kPolyList,
                                          caster);
  }

  // The map as "ShadowDebugRender" shows it: 1 - depth.
  Image showMap() {
    rhw::RenderTarget* shown = target(kMapSize, kMapSize);
    rd().beginScene(shown, nullptr);
    rd().clear(gpu::CLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
    EXPECT_TRUE(ShadowMap::drawShadowMap(map.depthTexture, 0, 0, 1, 1));
    rd().endScene(0);
    return read(shown);
  }

  RenderTexture map;
  Material* caster = nullptr;
};

// The CPU's depth buffer of the triangles at the map's pixel centres, 1 where none lies.
std::vector<float> cpuDepth(const std::vector<Triangle>& triangles, const Matrix44& m, std::vector<bool>& nearEdge) {
  std::vector<float> depth(kMapSize * kMapSize, 1.0f);
  nearEdge.assign(depth.size(), false);
  for (const Triangle& t : triangles) {
    Vector4 q[3];
    for (int i = 0; i < 3; ++i) q[i] = projected(t.p[i], m);
    // Twice the signed area. Dividing by it makes the three weights positive inside for either
    // winding; a triangle seen edge-on has none and is skipped.
    float area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
    if (std::fabs(area) < 1e-12f) continue;
    for (std::uint32_t y = 0; y < kMapSize; ++y)
      for (std::uint32_t x = 0; x < kMapSize; ++x) {
        float px = (x + 0.5f) / kMapSize * 2 - 1, py = 1 - (y + 0.5f) / kMapSize * 2;
        float l1 = ((px - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (py - q[0].y)) / area;
        float l2 = ((q[1].x - q[0].x) * (py - q[0].y) - (px - q[0].x) * (q[1].y - q[0].y)) / area;
        float l0 = 1 - l1 - l2;
        // Measured in barycentric weight, not in pixels, so the band widens with the triangle: 4 /
        // 256 is 2 pixels where a weight runs from 0 to 1 over 128.
        const float edge = 4.0f / kMapSize;
        if (l0 < -edge || l1 < -edge || l2 < -edge) continue;
        std::size_t i = y * kMapSize + x;
        // Marks pixels on both sides of an edge, where the device's coverage may differ from this
        // one. The mark stays even if a nearer triangle covers the spot.
        if (l0 < edge || l1 < edge || l2 < edge) nearEdge[i] = true;
        if (l0 < 0 || l1 < 0 || l2 < 0) continue;
        depth[i] = std::min(depth[i], l0 * q[0].z + l1 * q[1].z + l2 * q[2].z);
      }
  }
  return depth;
}

Camera sceneCamera() {
  Camera c;
  c.setNearPlane(0.5f);
  c.setFarPlane(100.0f);
  c.setFov(1.0f);
  c.setAspect(1.0f);
  c.setPosition({0, 8, -14, 0});
  c.lookAt({0, 0, 0, 0}, {0, 1, 0, 0});
  return c;
}

TEST_F(ShadowDrawTest, TheMapHoldsTheCastersDepthAndTheBoxShadowsTheGround) {
  // The direction in which the light travels. The box's top, 3 up, is thrown 3 * 0.35 / 0.85 =
  // 1.24 along +x and 1.41 along +z.
  const Vector4 light{0.35f, -0.85f, 0.4f, 0};
  ShadowPointList slice;
  // The fit covers the ground and the box, seen from the camera.
  for (float x : {-kGround, kGround})
    for (float z : {-kGround, kGround})
      for (float y : {0.0f, kBoxHigh.y}) slice.add({x, y, z, 0});
  ShadowProjection fit;
  ShadowMap::computeLightViewProjection(fit, light, slice, sceneCamera(), 2.0f);
  const std::vector<Triangle> triangles = scene();
  // Both sides: the test's faces are not wound for the light.
  caster->setPassState(0, Material::kCullWord, CULL_NONE);

  ShadowMap::beginRender(map, fit);
  drawCasters(triangles, fit.viewProjection);
  ShadowMap::endRender(map);
  Image shown = showMap();

  std::vector<bool> nearEdge;
  std::vector<float> depth = cpuDepth(triangles, fit.viewProjection, nearEdge);
  int worst = 0, compared = 0;
  for (std::size_t i = 0; i < depth.size(); ++i) {
    if (nearEdge[i]) continue;
    float grey = (shown.pixels[i] >> 16 & 0xFF) / 255.0f;
    // Rounded to steps of 1/128, so a worst value of 1 admits differences under 1.5 / 128, nearly
    // three of the 255 grey levels.
    int d = static_cast<int>(std::lround(std::fabs(grey - (1 - depth[i])) * 128));
    worst = std::max(worst, d);
    ++compared;
  }
  EXPECT_GT(compared, static_cast<int>(kMapSize * kMapSize / 2));
  EXPECT_LE(worst, 1) << "in steps of 1/128";

  // Ground points against the map: behind the stored depth where the box stands in the light's way.
  int shadowed = 0, lit = 0;
  for (float x = -kGround + 0.125f; x < kGround; x += 0.25f)
    for (float z = -kGround + 0.125f; z < kGround; z += 0.25f) {
      Vector4 p{x, 0, z, 0};
      if (p.x > kBoxLow.x - 0.3f && p.x < kBoxHigh.x + 0.3f && p.z > kBoxLow.z - 0.3f && p.z < kBoxHigh.z + 0.3f)
        continue;  // under or against the box itself
      // Away from the shadow's outline, where a texel decides.
      bool inside = underTheBox(p, light);
      // Four points shifted diagonally by 0.3 are traced too; one differing answer means the
      // outline is close.
      bool near = false;
      for (float dx : {-0.3f, 0.3f})
        for (float dz : {-0.3f, 0.3f}) near |= underTheBox({x + dx, 0, z + dz, 0}, light) != inside;
      if (near) continue;
      Vector4 q = projected(p, fit.viewProjection);
      auto [mx, my] = mapPixel(q);
      // Has to come before the casts below: a float of -1 or less has no defined conversion to an
      // unsigned type.
      if (mx < 0 || my < 0 || mx >= kMapSize || my >= kMapSize) continue;
      std::uint32_t texel = shown.at(static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my));
      float stored = 1 - (texel >> 16 & 0xFF) / 255.0f;
      // On lit ground the map holds that same ground, so q.z and stored nearly agree. The margin
      // of 0.0156 leaves room for the 8-bit steps of 0.0039.
      bool inShadow = q.z > stored + 2.0f / 128;
      EXPECT_EQ(inShadow, inside) << x << ", " << z;
      (inside ? shadowed : lit) += 1;
    }
  EXPECT_GT(shadowed, 30);
  EXPECT_GT(lit, 1000);
}

TEST_F(ShadowDrawTest, AFlippedCasterShowsItsBackFacesOnly) {
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // One triangle in each winding, side by side, at depth 0.5.
  const Triangle left{{{-0.9f, -0.5f, 0.5f, 0}, {-0.1f, -0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0.5f, 0}}};
  // The apex comes second here and third in the left triangle, which reverses the winding.
  const Triangle right{{{0.1f, -0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.9f, -0.5f, 0.5f, 0}}};
  auto drawn = [&](bool flip) {
    ShadowProjection p;
    p.viewProjection = identity;
    p.cullFlip = flip ? 1 : 0;
    ShadowMap::beginRender(map, p);
    drawCasters({left, right}, identity);
    ShadowMap::endRender(map);
    Image shown = showMap();
    // Depth 0.5 shows as about 128 and the cleared depth 1 as 0, so 64 parts drawn from empty.
    // Columns 64 and 192 at half height fall inside the left and right triangle.
    auto lit = [&](std::uint32_t x) { return (shown.at(x, kMapSize / 2) >> 16 & 0xFF) > 64; };
    return std::pair{lit(kMapSize / 4), lit(kMapSize * 3 / 4)};
  };
  auto [leftPlain, rightPlain] = drawn(false);
  auto [leftFlipped, rightFlipped] = drawn(true);
  // Which winding goes is left open: just one may survive, and the flip must swap the two.
  EXPECT_NE(leftPlain, rightPlain) << "one winding is culled";
  EXPECT_EQ(leftFlipped, !leftPlain);
  EXPECT_EQ(rightFlipped, !rightPlain);
  EXPECT_FALSE(RenderState::get()->cullFlip()) << "endRender clears the flip";
}

TEST_F(ShadowDrawTest, TheBiasPushesTheCastersDepthBack) {
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Reaching out to 3 lets one triangle cover the square from -1 to 1. It runs counter-clockwise
  // with y up, so the fixture's clockwise culling keeps it.
  const Triangle cover{{{-1, -1, 0.25f, 0}, {3, -1, 0.25f, 0}, {-1, 3, 0.25f, 0}}};
  auto shownAt = [&](float bias) {
    ShadowProjection p;
    p.viewProjection = identity;
    p.depthBias = bias;
    ShadowMap::beginRender(map, p);
    drawCasters({cover}, identity);
    ShadowMap::endRender(map);
    return (showMap().at(kMapSize / 2, kMapSize / 2) >> 16 & 0xFF) / 255.0f;
  };
  // The unbiased depth 0.25 shows as 0.75. The bias should bring that to about 0.63, and the last
  // check asks for half the shift.
  const float plain = shownAt(0), biased = shownAt(2000000);
  EXPECT_NEAR(plain, 0.75f, 2.0f / 256);
  // 2e6 units of 2^-24 push the depth back by about 0.12.
  EXPECT_LT(biased, plain - 0.06f);
}

TEST_F(ShadowDrawTest, MapsWithoutAColourTargetDrawAndClearTheirDepth) {
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The left half at depth 0.25.
  const Triangle left{{{-1, -1, 0.25f, 0}, {-1, 3, 0.25f, 0}, {0, 1, 0.25f, 0}}};
  // Fills the left half below the line from (-1, -1) to (0, 1), which the first triangle leaves
  // open.
  const Triangle low{{{-1, -1, 0.25f, 0}, {0, 1, 0.25f, 0}, {0, -1, 0.25f, 0}}};
  struct Case {
    std::uint32_t flags;
    float shownLeft, shownRight;  // 1 - depth
  };
  // Both triangles run clockwise with y up, and the fixture's cull state would drop them.
  caster->setPassState(0, Material::kCullWord, CULL_NONE);
  // Nothing is drawn on the right, so that side shows the clear value: depth 1 reads as 0.
  for (const Case& c : {Case{RenderTexture::kDepth24 | RenderTexture::kReadable, 0.75f, 0.0f},
                        Case{RenderTexture::kReadable, 0.75f, 0.0f},
                        // Cleared to 0, nothing passes the depth test.
                        Case{RenderTexture::kDepth24 | RenderTexture::kReadable | RenderTexture::kClearToZero, 1.0f,
                             1.0f}}) {
    SCOPED_TRACE(c.flags);
    map.destroy();
    ASSERT_TRUE(map.create(kMapSize, kMapSize, c.flags));
    EXPECT_EQ(map.colorTarget, nullptr);
    ShadowMap::beginRender(map, ShadowProjection{});
    EXPECT_EQ(rd().getBoundTarget(0), nullptr);
    drawCasters({left, low}, identity);
    ShadowMap::endRender(map);
    const Image shown = showMap();
    // At column 64 the two triangles meet near half height, so the rows sample one triangle, the
    // seam and the other.
    for (std::uint32_t y : {kMapSize / 8, kMapSize / 2, kMapSize * 7 / 8}) {
      EXPECT_NEAR((shown.at(kMapSize / 4, y) >> 16 & 0xFF) / 255.0f, c.shownLeft, 2.0f / 256) << y;
      EXPECT_NEAR((shown.at(kMapSize * 3 / 4, y) >> 16 & 0xFF) / 255.0f, c.shownRight, 2.0f / 256) << y;
    }
  }
}

TEST_F(ShadowDrawTest, TheTexelRatioGraphShowsItsBarsAndBothMarkers) {
  ASSERT_TRUE(tex::DefaultTextures::create());
  const Camera camera = sceneCamera();
  const float* back = camera.cameraToWorld.m[2];
  // The screen's own matrix and a light facing the square as the camera does: ratio 1 everywhere.
  const Vector4 light{back[0], back[1], back[2], 0};
  rhw::RenderTarget* graph = target(256, 128);
  rd().beginScene(graph, nullptr);
  rd().clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  EXPECT_TRUE(ShadowMap::drawTexelRatioGraph(camera.viewProjection, light, camera, 50.0f, 1.0f, 0, 0, 1, 1));
  rd().endScene(0);
  Image image = read(graph);
  tex::DefaultTextures::destroy();
  // Ratios 0 to 2 from the bottom up: the marker at 1 halfway, at 0.5 a quarter up.
  for (std::uint32_t x : {10u, 128u, 250u}) {
    SCOPED_TRACE(x);
    // Over 128 rows a ratio r lies at row 128 - 64 * r. Row 115 is about 0.2, below the bar's top
    // at 1, and row 20 is about 1.7, above it.
    EXPECT_EQ(image.at(x, 64), 0xFFFF4040u);
    EXPECT_EQ(image.at(x, 96), 0xFFFFFF40u);
    EXPECT_EQ(image.at(x, 115), 0xFF40C040u) << "the bar";
    EXPECT_EQ(image.at(x, 20), 0xFF000000u) << "above the bar";
  }
}

}  // namespace
}  // namespace gfx
