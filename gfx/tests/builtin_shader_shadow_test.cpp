/*
 * These tests check a program that displays a depth texture, the programs that extrude stencil
 * shadow volumes, and the one that projects a water shadow. The first fills the whole target and
 * compares every pixel with one grey computed on the CPU. The others repeat the vertex arithmetic
 * on the CPU, count how many vertices take the special branch, and let the fixture compare the
 * resulting triangle with the drawn one. Matrices go into the fixture's node and camera before
 * drawing.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "gfx/tests/builtin_shader_fixture.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using platform::gpu::testing::Image;

using ShadowProgramTest = BuiltinShaderFixture;

// The layout has to match the declaration in the test: four floats at offset 0, two at offset 16,
// 24 bytes in all.
struct ScreenVertex {
  float x, y, z, w;
  float u, v;
};

// The successive approximation through a comparison that passes where the
// estimate does not lie beyond the stored depth.
float approximated(float stored) {
  // Seven halving steps, the last of 1/256, leave the estimate within 1/256 of the stored depth. A
  // tie counts as passing: for 0.25 the estimate goes 0.5, 0.25, 0.375, 0.3125 and on down to
  // 0.25390625.
  float e = 0.5f, step = 0.25f;
  for (int i = 0; i < 7; ++i, step *= 0.5f) e += e <= stored ? step : -step;
  return e;
}

// Also under a maximum anisotropy, which makes every pixel sampler anisotropic:
// the comparison sampler must still compare.
TEST_F(ShadowProgramTest, TheShadowDebugProgramShowsOneMinusTheStoredDepth) {
  HWShader* s = shader("ShadowDebugRender");
  ASSERT_NE(s, nullptr);
  gpu::TextureHandle depth;
  ASSERT_EQ(device().createTexture(kTargetSize, kTargetSize, 1, gpu::USAGE_DEPTHSTENCIL, gpu::FMT_D24S8,
                                   gpu::POOL_DEFAULT, &depth),
            gpu::OK);
  gpu::SurfaceHandle depthSurface;
  // The texture's level is needed as a surface so that it can be bound as the depth target and
  // cleared.
  ASSERT_EQ(device().getSurfaceLevel(depth, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &depthSurface), gpu::OK);
  gpu::DeclarationHandle decl = declaration({{0, 0, gpu::DECLTYPE_FLOAT4, 0, gpu::DECLUSAGE_POSITION, 0},
                                             {0, 16, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 0}});
  const ScreenVertex quad[6] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0},  {-1, -1, 0.5f, 1, 0, 1},
                                {1, 1, 0.5f, 1, 1, 0},  {1, -1, 0.5f, 1, 1, 1}, {-1, -1, 0.5f, 1, 0, 1}};
  struct Case {
    std::int32_t anisotropy;
    float stored;
  };
  for (Case c : {Case{0, 0.25f}, Case{0, 0.7f}, Case{0, 0.05f}, Case{4, 0.25f}, Case{4, 0.7f}, Case{16, 0.05f}}) {
    SCOPED_TRACE(::testing::Message() << "anisotropy " << c.anisotropy << ", depth " << c.stored);
    const float stored = c.stored;
    // The clear alone writes the depth to be shown. It has to precede begin, which starts its
    // scene with the device's own depth buffer.
    device().setDepthStencilSurface(depthSurface);
    device().clear(gpu::CLEAR_ZBUFFER, 0, stored, 0);
    std::unique_ptr<Material> m(s->createMaterial());
    setTexture(*m, "shadowMap", depth);
    begin(*s, *m);
    // As the frame renderer sets it; the samplers are sent again.
    RenderState::get()->setMaxAnisotropy(c.anisotropy);
    s->applyMaterial(*m, 0);
    // Repeated after the second applyMaterial, keeping the order that begin uses.
    RenderState::get()->setCullMode(CULL_NONE);
    RenderState::get()->setDepth(0);
    gfx::setVertexDeclaration(decl);
    EXPECT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex)), gpu::OK);
    Image image = end();
    float grey = 1.0f - approximated(stored);
    // Checks the CPU reference itself. A depth of 0.25 sits exactly on the bound, with a grey of
    // 0.74609375 against 0.75.
    EXPECT_NEAR(grey, 1.0f - stored, 1.0f / 256);
    std::uint32_t want = packArgb({grey, grey, grey, 1});
    int worst = 0;
    // No pixel is skipped: the quad reaches every edge of the target, and both triangles give the
    // same grey along the diagonal.
    for (std::uint32_t p : image.pixels) worst = std::max(worst, channelDistance(p, want));
    EXPECT_LE(worst, 1);
    // Unbinds the depth texture from sampling before the next round makes it the depth target
    // again, or before it is released.
    device().setTexture(0, gpu::TextureHandle{});
  }
  // Both were created directly on the device, so the fixture's TearDown does not release them.
  device().release(depthSurface);
  device().release(depth);
}

struct VolumeVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

// The object's placement: scaled unevenly, turned and moved, so that the
// normal needs the inverse transpose.
const glm::mat4 kWorld =
    glm::scale(glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.1f, -0.1f, 0.2f)), 0.3f, glm::vec3(0, 0, 1)),
               glm::vec3(1.6f, 1.0f, 1.0f));
// Looking down z: clip = (0.5 x, 0.5 y, 0.1 z + 0.5, 1).
const glm::mat4 kOrtho = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, 0.5f, 1}};

// A triangle at z = 0.5 whose first two normals face the light and whose third faces away.
const VolumeVertex kVolumeTriangle[3] = {
    {{-0.6f, -0.5f, 0.5f}, {0.2f, 0.1f, -1.0f}},
    {{0.5f, -0.6f, 0.5f}, {-0.3f, 0.2f, -1.0f}},
    {{0.0f, 0.6f, 0.5f}, {0.1f, -0.2f, 1.0f}},
};

class StencilVolumeTest : public BuiltinShaderFixture {
 protected:
  void SetUp() override {
    BuiltinShaderFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    node.world = toMatrix(kWorld);
    camera.viewProjection = toMatrix(kOrtho);
  }

  gpu::DeclarationHandle volumeDeclaration() {
    // The offsets follow VolumeVertex: three floats of position, then the normal at byte 12.
    return declaration({{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0},
                        {0, 12, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_NORMAL, 0}});
  }

  // The CPU's volume: each vertex in the world, moved along the light's ray when its world
  // normal faces against the light's ray.
  template <class Ray>
  void expectVolume(const char* name, const std::vector<std::pair<const char*, glm::vec4>>& params,
                    float length, Ray&& ray, int expectedMoved) {
    HWShader* s = shader(name);
    ASSERT_NE(s, nullptr);
    std::unique_ptr<Material> m(s->createMaterial());
    // setFloats reads four floats starting at x, which is why each parameter is a whole vec4.
    for (const auto& [param, value] : params) setFloats(*m, param, &value.x);
    const float extrusion[4] = {length, 0, 0, 0};
    setFloats(*m, "ExtrusionLength", extrusion);
    glm::vec4 clip[3];
    int moved = 0;
    for (int i = 0; i < 3; ++i) {
      glm::vec4 p = kWorld * glm::vec4(kVolumeTriangle[i].position, 1);
      // Left unnormalised, since only the sign of the dot product matters.
      glm::vec3 n = glm::inverseTranspose(glm::mat3(kWorld)) * kVolumeTriangle[i].normal;
      glm::vec3 d = ray(glm::vec3(p));
      if (glm::dot(d, n) < 0) {
        // The added w is 0, so the point keeps w = 1 and the divide in expectTriangle changes
        // nothing.
        p += glm::vec4(d * length, 0);
        ++moved;
      }
      clip[i] = timesRows(p, kOrtho);
    }
    // Confirms that the chosen light makes some vertices move and others stay, so both branches
    // are exercised.
    EXPECT_EQ(moved, expectedMoved);
    expectTriangle(drawTriangle(*s, *m, volumeDeclaration(), kVolumeTriangle, sizeof(VolumeVertex)), clip,
                   0xFF000000);
  }
};

TEST_F(StencilVolumeTest, APointLightExtrudesTheVerticesFacingAgainstItsRay) {
  // The light lies at smaller z than the triangle, which the world matrix puts at z = 0.7. The
  // rays run towards larger z, against the two normals with z = -1.
  const glm::vec3 light{0.2f, 0.3f, -1.0f};
  expectVolume("StencilShadowPoint", {{"LightPosition", glm::vec4(light, 1)}}, 0.9f,
               [&](glm::vec3 p) { return glm::normalize(p - light); }, 2);
}

TEST_F(StencilVolumeTest, APointLightBehindLeavesTheFacingVerticesAndMovesTheOther) {
  // Now the light is at larger z, so the rays run towards smaller z and only the third normal,
  // with z = +1, opposes them.
  const glm::vec3 light{-0.1f, 0.2f, 2.0f};
  expectVolume("StencilShadowPoint", {{"LightPosition", glm::vec4(light, 1)}}, 0.7f,
               [&](glm::vec3 p) { return glm::normalize(p - light); }, 1);
}

TEST_F(StencilVolumeTest, ADirectionalLightExtrudesAlongItsDirection) {
  // For the first vertex the world normal is about (0.09, 0.13, -1) and the dot product about
  // -0.87, so it moves. For the third it is about 0.96, so that one stays.
  const glm::vec3 direction = glm::normalize(glm::vec3(0.4f, -0.3f, 0.85f));
  expectVolume("StencilShadowDirectional", {{"LightDirection", glm::vec4(direction, 0)}}, 0.8f,
               [&](glm::vec3) { return direction; }, 2);
}

TEST_F(StencilVolumeTest, ADirectionalLightFromBehindMovesOnlyTheVertexFacingIt) {
  // The negative z reverses the outcome: the third vertex's dot product is about -0.89, while the
  // first one's is positive.
  const glm::vec3 direction = glm::normalize(glm::vec3(-0.5f, 0.4f, -0.75f));
  expectVolume("StencilShadowDirectional", {{"LightDirection", glm::vec4(direction, 0)}}, 0.6f,
               [&](glm::vec3) { return direction; }, 1);
}

TEST_F(ShadowProgramTest, TheWaterShadowDropsPointsAboveTheWaterOntoItsPlane) {
  HWShader* s = shader("WaterShadow");
  ASSERT_NE(s, nullptr);
  std::unique_ptr<Material> m(s->createMaterial());
  // The w component scales the height above the water. It is positive here, so the sign of h still
  // tells which side a point is on.
  const glm::vec4 light{0.3f, -0.9f, 0.1f, 0.7f};
  const float height = 0.2f;
  const float water[4] = {height, 0, 0, 0};
  setFloats(*m, "NormalizedLightDir", &light.x);
  setFloats(*m, "WaterHeight", water);
  // Turning about y leaves heights alone, so the translation only adds 0.1 and the vertices end at
  // y = 0.7, 1.0 and -0.5.
  const glm::mat4 world =
      glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.05f, 0.1f, 0)), 0.4f, glm::vec3(0, 1, 0));
  // Seen from above with the height leaning into y: clip = (0.8 x, 0.7 z + 0.8 y, 0.5, 1).
  const glm::mat4 viewProjection = {{0.8f, 0, 0, 0}, {0, 0.8f, 0, 0}, {0, 0.7f, 0, 0}, {0, 0, 0.5f, 1}};
  node.world = toMatrix(world);
  camera.viewProjection = toMatrix(viewProjection);
  const glm::vec3 vertices[3] = {{-0.9f, 0.6f, -0.9f}, {0.9f, 0.9f, -0.8f}, {0.1f, -0.6f, 0.9f}};
  glm::vec4 clip[3];
  int above = 0;
  for (int i = 0; i < 3; ++i) {
    glm::vec4 p = world * glm::vec4(vertices[i], 1);
    float h = (p.y - height) * light.w;
    // Above the water only y changes. Below it h is negative, so the point moves along the light's
    // direction: at y = -0.5, h is -0.7 * 0.7 = -0.49 and y becomes -0.5 - 0.441 = -0.941.
    glm::vec4 q = h > 0 ? glm::vec4(p.x, height, p.z, p.w) : p - glm::vec4(glm::vec3(light) * h, 0);
    above += h > 0;
    clip[i] = timesRows(q, viewProjection);
  }
  // Two vertices are flattened and one is shifted, so the triangle depends on both branches.
  EXPECT_EQ(above, 2);
  gpu::DeclarationHandle decl = declaration({{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0}});
  expectTriangle(drawTriangle(*s, *m, decl, vertices, sizeof(glm::vec3)), clip, 0xFF000000);
}

}  // namespace
}  // namespace gfx
