/*
 * Draws one quad skinned by two bones and checks that its edges land where a separate computation
 * with glm puts them. The mesh is written to an image and loaded, bone worlds are set on the
 * loaded nodes, and the frame is read back. With an identity view-projection the skinned positions
 * are already clip coordinates, so they convert straight to pixel columns and rows. Pixels just
 * inside the expected rectangle must be red and those just outside must keep the clear colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gfx/geo/render_skinned_geometry.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tests/geometry_draw_fixture.h"

namespace gfx {
namespace {

// "glassCarSkinnedShader": four weights and bone indices per vertex over the
// palette from register 32, then the camera's view-projection; its ghost colour.
constexpr float kGhost[4] = {1, 0, 0, 1};
// kGhost as a packed pixel, with alpha in the top byte and then red, green and blue.
constexpr std::uint32_t kRed = 0xFFFF0000;

// The members must stay in this order and without padding, as the layout built in the test
// describes them by position: 12 bytes, 16 and 4, a stride of 32.
struct SkinnedVertex {
  float x, y, z;
  float weights[4];
  std::uint8_t bones[4];
};

// Scales x and y only; z and w pass through, so a vertex keeps its depth of 0.5. The offset is in
// the fourth row, to suit row vectors.
math::Matrix44 affine(float scale, float x, float y) {
  math::Matrix44 m{};
  m.m[0][0] = m.m[1][1] = scale;
  m.m[2][2] = m.m[3][3] = 1;
  m.m[3][0] = x, m.m[3][1] = y;
  return m;
}

// What p x inverse x world gives for each bone, blended by glm.
glm::vec4 blended(const math::Matrix44 (&inverse)[2], const math::Matrix44 (&world)[2], glm::vec4 p, float w0) {
  glm::vec4 out(0);
  const float w[2] = {w0, 1 - w0};
  for (int b = 0; b < 2; ++b) {
    // A row-vector matrix read column-major is the matrix that multiplies column vectors.
    glm::mat4 skin = glm::make_mat4(&world[b].m[0][0]) * glm::make_mat4(&inverse[b].m[0][0]);
    out += w[b] * (skin * p);
  }
  return out;
}

class SkinnedGeometryDrawTest : public testing::GeometryDrawTest {
 protected:
  // The material system is created before the shader manager and destroyed after it. The built-in
  // shaders must be registered before a test can find one by name.
  void SetUp() override {
    GeometryDrawTest::SetUp();
    ASSERT_TRUE(MaterialSystem::create());
    ASSERT_TRUE(ShaderManager::create());
    ShaderManager::get()->registerBuiltinShaders();
  }
  void TearDown() override {
    // The loaded mesh goes first, while the shader manager and the device set up by the base class
    // still exist.
    mesh.unload();
    ShaderManager::destroy();
    MaterialSystem::destroy();
    GeometryDrawTest::TearDown();
  }
  testing::MeshImages mesh;
  SceneNode itemNode;
};

TEST_F(SkinnedGeometryDrawTest, ATwoBoneQuadLandsWhereTheBlendOfItsMatricesPutsIt) {
  auto* glass = static_cast<HWShader*>(ShaderManager::get()->findShader("glassCarSkinnedShader"));
  ASSERT_NE(glass, nullptr);
  std::unique_ptr<Material> material(glass->createMaterial());
  ASSERT_NE(material, nullptr);
  ASSERT_TRUE(material->setFloatArray(material->getParamIndex("ghostColor"), kGhost, 4));
  const float w0 = 0.25f;
  // The corners run upper left, upper right, lower left, lower right, so the indices 0 1 2 and 2 1
  // 3 share the diagonal. Every vertex has weight 0.25 on bone 0 and 0.75 on bone 1.
  std::vector<SkinnedVertex> vertices;
  for (float y : {0.5f, -0.5f})
    for (float x : {-0.25f, 0.25f}) vertices.push_back({x, y, 0.5f, {w0, 1 - w0, 0, 0}, {0, 1, 0, 0}});
  mesh.layout = geo::VertexLayout();
  mesh.layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  mesh.layout.addAttribute(geo::kSemanticBlendWeight, 0, geo::kTypeFloat4);
  mesh.layout.addAttribute(geo::kSemanticBlendIndices, 0, geo::kTypeUByte4);
  ASSERT_EQ(mesh.layout.stride, sizeof(SkinnedVertex));
  mesh.setSource(vertices, {0, 1, 2, 2, 1, 3});

  SceneNode nodes[2];
  SceneNode* bones[2] = {&nodes[0], &nodes[1]};
  // For the upper left corner (-0.25, 0.5), bone 0 gives (-0.875, 0.25) and bone 1 gives (0.025,
  // 0.55), which blend to (-0.2, 0.475). The lower right corner blends to (0.425, -0.775). Either
  // bone alone, or swapped weights, would move the edges.
  math::Matrix44 inverse[2] = {affine(1, 0.1f, 0), affine(1, 0, -0.2f)};
  math::Matrix44 world[2] = {affine(0.5f, -0.8f, 0), affine(1.5f, 0.4f, 0.1f)};
  std::uint32_t indices[2] = {0, 1};
  RenderSkinnedGeometry::Packet packet{&mesh.entity, indices, 2};
  RenderSkinnedGeometry skinned;
  skinned.packetCount = 1;
  skinned.packets = &packet;
  skinned.boneCount = skinned.matrixCount = 2;
  skinned.bones = bones;
  skinned.inverseBind = inverse;
  ASSERT_TRUE(mesh.load([&](datacompile::ImageWriter& w) { w.add(&skinned); }));
  RenderSkinnedGeometry* loaded = mesh.loaded(&skinned);
  ASSERT_NE(loaded, nullptr);
  // Set on the loaded bones, since those are what render reads; the nodes declared above only
  // served as the source for the image. No scene update follows, so these worlds stay as written.
  for (int b = 0; b < 2; ++b) loaded->bones[b]->world = world[b];

  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) camera.viewProjection.m[i][j] = i == j ? 1.0f : 0.0f;
  platform::gpu::testing::Image frame = drawFrame([&] {
    glass->setCameraConstants(camera, 0);
    glass->setObjectConstants(itemNode, camera, 0);
    glass->applyMaterial(*material, 0);
    // The winding of the quad should not decide whether it appears, so culling is off.
    RenderState::get()->setCullMode(CULL_NONE);
    loaded->render(&itemNode, camera);
  });
  glm::vec4 upperLeft = blended(inverse, world, {-0.25f, 0.5f, 0.5f, 1}, w0);
  glm::vec4 lowerRight = blended(inverse, world, {0.25f, -0.5f, 0.5f, 1}, w0);
  // Clip x to columns, clip y (up) to rows (down).
  auto column = [](float x) { return (x + 1) * 0.5f * kSize; };
  auto row = [](float y) { return (1 - y) * 0.5f * kSize; };
  const float left = column(upperLeft.x), right = column(lowerRight.x);
  const float top = row(upperLeft.y), bottom = row(lowerRight.y);
  // The quad must be more than four pixels wide and high, or the samples taken just inside
  // opposite edges could meet or cross.
  ASSERT_GT(right - left, 4.0f);
  ASSERT_GT(bottom - top, 4.0f);
  const auto midX = static_cast<std::uint32_t>((left + right) / 2), midY = static_cast<std::uint32_t>((top + bottom) / 2);
  EXPECT_EQ(frame.at(midX, midY), kRed);
  // The samples stay clear of the pixel that an edge cuts through. For a left edge at 12.8, column
  // 13 lies wholly inside and must be red, while column 11 lies wholly outside and must be clear.
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::ceil(left)), midY), kRed);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::floor(right)) - 1, midY), kRed);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::floor(left)) - 1, midY), kClear);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::ceil(right)) + 1, midY), kClear);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::ceil(top))), kRed);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::floor(top)) - 1), kClear);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::ceil(bottom)) + 1), kClear);
}

}  // namespace
}  // namespace gfx
