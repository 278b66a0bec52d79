#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "gfx/tests/builtin_shader_fixture.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using platform::gpu::testing::Image;

using VertexProgramTest = BuiltinShaderFixture;

// A bone's palette entry: its three registers hold the transposed affine
// matrix, so that register j dotted with (x, y, z, 1) gives component j.
void paletteEntry(const glm::mat4& bone, float* registers) {
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 4; ++k) registers[j * 4 + k] = bone[k][j];
}

TEST_F(VertexProgramTest, TheSkinnedGlassBlendsFourBonesOfThePaletteByTheirStoredWeights) {
  struct SkinVertex {
    float x, y, z;
    float weights[4];
    std::uint8_t indices[4];
  };
  HWShader* s = shader("glassCarSkinnedShader");
  ASSERT_NE(s, nullptr);
  std::unique_ptr<Material> m(s->createMaterial());
  const float ghost[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  setFloats(*m, "ghostColor", ghost);
  EXPECT_FALSE(m->hasParam("SkinMatrices")) << "the skinned geometry uploads the palette itself";

  // Bones 0, 2 and 5 of a six-bone palette; the others would throw the
  // triangle off screen.
  std::vector<glm::mat4> bones(6, glm::translate(glm::mat4(1), glm::vec3(40, 40, 0)));
  bones[0] = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.2f, -0.1f, 0)), 0.5f, glm::vec3(0, 0, 1));
  bones[2] = glm::scale(glm::translate(glm::mat4(1), glm::vec3(-0.3f, 0.2f, 0.1f)), glm::vec3(1.5f, 0.8f, 1));
  bones[5] = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.1f, 0.3f, 0)), -0.8f, glm::vec3(0, 0, 1));
  std::vector<float> palette(bones.size() * 12);
  for (std::size_t b = 0; b < bones.size(); ++b) paletteEntry(bones[b], &palette[b * 12]);

  const SkinVertex vertices[3] = {
      {-0.6f, -0.5f, 0.2f, {1, 0, 0, 0}, {5, 1, 1, 1}},
      {0.7f, -0.4f, 0.1f, {0.5f, 0.5f, 0, 0}, {0, 2, 3, 4}},
      // Weights summing to 0.9: used as stored.
      {0.0f, 0.8f, 0.0f, {0.5f, 0.25f, 0.15f, 0}, {2, 0, 5, 1}},
  };
  const glm::mat4 viewProjection = {{0.9f, 0.1f, 0, 0}, {-0.1f, 0.9f, 0, 0}, {0, 0, 0.1f, 0}, {0.05f, 0, 0.5f, 1}};
  camera.viewProjection = toMatrix(viewProjection);

  glm::vec4 clip[3];
  for (int i = 0; i < 3; ++i) {
    const SkinVertex& v = vertices[i];
    glm::vec3 p{0};
    for (int k = 0; k < 4; ++k) p += v.weights[k] * glm::vec3(bones[v.indices[k]] * glm::vec4(v.x, v.y, v.z, 1));
    clip[i] = timesRows(glm::vec4(p, 1), viewProjection);
  }

  gpu::DeclarationHandle decl = declaration({{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0},
                                             {0, 12, gpu::DECLTYPE_FLOAT4, 0, gpu::DECLUSAGE_BLENDWEIGHT, 0},
                                             {0, 28, gpu::DECLTYPE_UBYTE4, 0, gpu::DECLUSAGE_BLENDINDICES, 0}});
  // The palette goes up first, as the skinned geometry does before the packet draws.
  ASSERT_EQ(device().setVertexShaderConstantF(32, palette.data(), static_cast<std::uint32_t>(bones.size() * 3)),
            gpu::OK);
  Image actual = drawTriangle(*s, *m, decl, vertices, sizeof(SkinVertex));
  expectTriangle(actual, clip, packArgb({ghost[0], ghost[1], ghost[2], ghost[3]}));
}

}  // namespace
}  // namespace gfx
