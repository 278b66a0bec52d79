#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gfx/geo/render_skinned_geometry.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tests/geometry_draw_fixture.h"

namespace gfx {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;

// Two bone weights and indices per vertex, the palette from register 32 on,
// three registers per bone.
constexpr const char* kSkinningProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_BLENDWEIGHT) in vec4 weights;
layout(location = VEL_BLENDINDICES) in vec4 indices;
layout(location = VEL_COLOR0) in vec4 color;
out vec4 vColor;
vec3 skin(int bone, vec4 p) {
  return vec3(dot(p, vsC[32 + 3 * bone]), dot(p, vsC[33 + 3 * bone]), dot(p, vsC[34 + 3 * bone]));
}
void main() {
  vec4 p = vec4(position.xyz, 1.0);
  ivec4 i = ivec4(indices);
  vColor = color;
  velOutputPosition(vec4(weights.x * skin(i.x, p) + weights.y * skin(i.y, p), 1.0));
}
)";

struct SkinnedVertex {
  float x, y, z;
  float w0, w1;
  std::uint8_t bone0, bone1, unused0, unused1;
  std::uint32_t argb;
};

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
  void TearDown() override {
    mesh.unload();
    GeometryDrawTest::TearDown();
  }
  testing::MeshImages mesh;
};

TEST_F(SkinnedGeometryDrawTest, ATwoBoneQuadLandsWhereTheBlendOfItsMatricesPutsIt) {
  platform::gpu::ShaderHandle skinVs;
  ASSERT_EQ(device().createVertexShader(kSkinningProgram, &skinVs), platform::gpu::OK) << device().lastShaderLog();
  const float w0 = 0.25f;
  std::vector<SkinnedVertex> vertices;
  for (float y : {0.5f, -0.5f})
    for (float x : {-0.25f, 0.25f}) vertices.push_back({x, y, 0.5f, w0, 1 - w0, 0, 1, 0, 0, kRed});
  mesh.layout = geo::VertexLayout();
  mesh.layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  mesh.layout.addAttribute(geo::kSemanticBlendWeight, 0, geo::kTypeFloat2);
  mesh.layout.addAttribute(geo::kSemanticBlendIndices, 0, geo::kTypeUByte4);
  mesh.layout.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor);
  ASSERT_EQ(mesh.layout.stride, sizeof(SkinnedVertex));
  mesh.setSource(vertices, {0, 1, 2, 2, 1, 3});

  SceneNode nodes[2];
  SceneNode* bones[2] = {&nodes[0], &nodes[1]};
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
  for (int b = 0; b < 2; ++b) loaded->bones[b]->world = world[b];

  platform::gpu::testing::Image frame = drawFrame([&] {
    device().setVertexShader(skinVs);
    loaded->render(nullptr, camera);
  });
  glm::vec4 upperLeft = blended(inverse, world, {-0.25f, 0.5f, 0.5f, 1}, w0);
  glm::vec4 lowerRight = blended(inverse, world, {0.25f, -0.5f, 0.5f, 1}, w0);
  // Clip x to columns, clip y (up) to rows (down).
  auto column = [](float x) { return (x + 1) * 0.5f * kSize; };
  auto row = [](float y) { return (1 - y) * 0.5f * kSize; };
  const float left = column(upperLeft.x), right = column(lowerRight.x);
  const float top = row(upperLeft.y), bottom = row(lowerRight.y);
  ASSERT_GT(right - left, 4.0f);
  ASSERT_GT(bottom - top, 4.0f);
  const auto midX = static_cast<std::uint32_t>((left + right) / 2), midY = static_cast<std::uint32_t>((top + bottom) / 2);
  EXPECT_EQ(frame.at(midX, midY), kRed);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::ceil(left)), midY), kRed);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::floor(right)) - 1, midY), kRed);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::floor(left)) - 1, midY), kClear);
  EXPECT_EQ(frame.at(static_cast<std::uint32_t>(std::ceil(right)) + 1, midY), kClear);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::ceil(top))), kRed);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::floor(top)) - 1), kClear);
  EXPECT_EQ(frame.at(midX, static_cast<std::uint32_t>(std::ceil(bottom)) + 1), kClear);
  device().release(skinVs);
}

}  // namespace
}  // namespace gfx
