/*
 * Draws water surfaces on the device with built-in shaders and checks them pixel by pixel against
 * the same programs computed on the CPU. A mesh from the grid helper goes both to the device and
 * to a pair of lambdas, one for the vertex stage and one for the pixel stage. Both sides read the
 * fixture's parameter table, matrices and textures, so a value changed there changes the drawing
 * and the expectation together. The shore tests build on the plain water program: they move the
 * vertex first, run the water stages, then add foam. A test that changes a matrix after SetUp must
 * copy it to the node or camera again before drawing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>
#include <vector>

#include "gfx/tests/builtin_shader_fixture.h"
#include "gfx/tests/water_surface_reference.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using platform::gpu::testing::Image;

using MeshVertex = WaterMeshVertex;
using Varyings = WaterVaryings;
using VertexOut = WaterVertexOut;

constexpr float kTwoPi = 6.28318530718f;
// Brings an angle into -pi..pi by dropping whole turns, which leaves its sine and cosine unchanged
// but for rounding. For 7.0, 7 / 2pi + 0.5 is 1.614, the fraction 0.614 times 2pi is 3.858, and
// taking off pi gives 0.717, which is 7 - 2pi.
float wrapped(float angle) { return glm::fract(angle / kTwoPi + 0.5f) * kTwoPi - 3.14159265359f; }

// A grid of n x n cells over object x and z in -1..1, at heights and
// texture coordinates that vary from vertex to vertex.
std::vector<MeshVertex> grid(int n, float (*height)(float, float)) {
  // The result depends on i and j alone apart from the grid's own arguments, so triangles that
  // share a corner get identical values and leave no cracks. Corners with (i + j) divisible by 3
  // get t2.y = 1, the others 0 to 0.75; with n = 3, corner (1, 0) gets t2 = (0.3, 0.25).
  auto vertex = [&](int i, int j) {
    float x = -1 + 2.0f * i / n, z = -1 + 2.0f * j / n;
    MeshVertex v;
    v.position = {x, height(x, z), z};
    v.t1 = {0.5f + 0.4f * x, 0.6f - 0.5f * z};
    v.t2 = {0.3f * i + 0.1f * j, (i + j) % 3 == 0 ? 1.0f : 0.25f * static_cast<float>((i + 2 * j) % 4)};
    v.tangent = glm::vec3(1, 0.1f * x, 0);
    v.binormal = glm::vec3(0, 0.1f * z, 1);
    v.normal = glm::vec3(0.05f * z, 1, -0.05f * x);
    return v;
  };
  std::vector<MeshVertex> triangles;
  // Each cell gives two triangles split along the diagonal from (1, 0) to (0, 1), as a plain list
  // of six vertices without indices. grid(3, ...) therefore returns 54 vertices.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (auto [a, b] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1},
                          std::pair{0, 1}})
        triangles.push_back(vertex(i + a, j + b));
  return triangles;
}

float flat(float, float) { return 0.0f; }
// Runs from -0.65 at x = -1, z = 1 to 0.05 at x = 1, z = -1, so the whole bed stays below the
// water height of 0.2 that the depth tests set.
float underWater(float x, float z) { return -0.3f + 0.2f * x - 0.15f * z; }

using Params = WaterParams;

// Keeps one set of inputs for the device and the CPU reference. The members at the bottom are the
// defaults, and a test may replace them before it calls expectMesh.
class WaterProgramTest : public BuiltinShaderFixture {
 protected:
  void SetUp() override {
    BuiltinShaderFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    node.world = toMatrix(world_);
    camera.viewProjection = toMatrix(viewProjection_);
    camera.position = {0.2f, 1.5f, -0.4f, 1.0f};
  }

  // The table is read with at(), so a name missing from params_ throws instead of silently giving
  // zeros. Scalar parameters sit in the x component.
  glm::vec4 p(const char* name) const { return params_.at(name); }
  float x(const char* name) const { return params_.at(name).x; }

  // Sets the parameters and textures, draws the triangles and compares every
  // certain pixel with the CPU's program.
  void expectMesh(const char* name, const std::vector<MeshVertex>& triangles,
                  const std::vector<std::pair<const char*, const CpuTexture*>>& textures,
                  const std::function<VertexOut(const MeshVertex&)>& vertexProgram,
                  const std::function<glm::vec4(const Varyings&, bool*)>& pixelProgram, int tolerance,
                  std::uint32_t minimumCompared = kTargetSize * kTargetSize / 4) {
    HWShader* s = shader(name);
    ASSERT_NE(s, nullptr);
    std::unique_ptr<Material> m(s->createMaterial());
    // The table may hold more than one shader declares, so parameters the material lacks are
    // skipped. Textures further down are set without that check and must be named exactly for the
    // shader.
    for (const auto& [param, value] : params_)
      if (m->hasParam(param.c_str())) setFloats(*m, param.c_str(), &value.x);
    for (const auto& [param, matrix] : matrices_)
      if (m->hasParam(param.c_str())) setFloats(*m, param.c_str(), &matrix[0][0], 16);
    for (const auto& [param, t] : textures) setTexture(*m, param, texture(t->size, t->size, t->argb));

    begin(*s, *m);
    // The offsets must follow MeshVertex: 12 bytes of position, two pairs of 8 bytes, then three
    // vectors of 12, which makes 64 bytes. A changed member there needs a change here, or the
    // device reads the wrong floats.
    gfx::setVertexDeclaration(declaration({{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0},
                                           {0, 12, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 1},
                                           {0, 20, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 2},
                                           {0, 28, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_TANGENT, 0},
                                           {0, 40, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_BINORMAL, 0},
                                           {0, 52, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_NORMAL, 0}}));
    EXPECT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, static_cast<std::uint32_t>(triangles.size() / 3),
                                       triangles.data(), sizeof(MeshVertex)),
              gpu::OK);
    Image actual = end();

    // The reference image starts in the clear colour, so a pixel that still has it afterwards
    // counts as not covered by the mesh.
    Image expected(kTargetSize, kTargetSize, kClearColor);
    std::vector<bool> uncertain(kTargetSize * kTargetSize, false);
    shadeTriangles(triangles, kTargetSize, vertexProgram, pixelProgram, &expected, &uncertain);
    std::uint32_t compared = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
      // Pixels the reference marks as uncertain, and those it leaves in the clear colour, are not
      // compared; only the rest count towards the minimum.
      if (uncertain[i] || expected.pixels[i] == kClearColor) continue;
      ++compared;
      EXPECT_LE(channelDistance(actual.pixels[i], expected.pixels[i]), tolerance)
          << "pixel " << i % kTargetSize << ", " << i / kTargetSize << std::hex << " got " << actual.pixels[i]
          << " want " << expected.pixels[i];
    }
    // Without this bound a mesh that fell off the target, or one with nearly all pixels uncertain,
    // would pass with nothing compared.
    EXPECT_GT(compared, minimumCompared) << "enough of the surface is certain";
  }

  // Built anew on each call from the present members, so changes a test makes to world_,
  // viewProjection_ or params_ after SetUp reach the expected image.
  WaterSurfaceReference reference() const {
    const glm::vec3 eye(camera.position.x, camera.position.y, camera.position.z);
    return {params_, matrices_, world_, viewProjection_, eye, normalMap_, reflectionMap_, refractionMap_};
  }
  // The surface programs' vertex stage from a position already in object space.
  VertexOut waterVertex(glm::vec3 position, const MeshVertex& in) const { return reference().vertex(position, in); }
  // The surface programs' colour before the foam; n is the blended normal.
  glm::vec3 waterColour(const Varyings& v, glm::vec3* blended, bool* unsure) const {
    return reference().colour(v, blended, unsure);
  }

  // Turned a little about y and moved; seen from above with the height
  // leaning into y: clip = (0.8 x, 0.8 z + 0.1 y, 0.5, 1).
  glm::mat4 world_ = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.1f, 0.05f, -0.1f)), 0.3f, glm::vec3(0, 1, 0));
  // Each brace is a column in GLM's order. The w of every clip position is 1, so varyings
  // interpolate linearly across the screen without a perspective correction.
  glm::mat4 viewProjection_ = {{0.8f, 0, 0, 0}, {0, 0.1f, 0, 0}, {0, 0.8f, 0, 0}, {0, 0, 0.5f, 1}};
  Params params_ = {
      {"Wave1Transform0", {0.4f, 0.1f, 0.5f, 0}},  {"Wave1Transform1", {-0.1f, 0.35f, 0.45f, 0}},
      {"Wave2Transform0", {0.3f, -0.2f, 0.55f, 0}}, {"Wave2Transform1", {0.15f, 0.3f, 0.5f, 0}},
      {"Color", {0.05f, 0.1f, 0.15f, 0}},          {"LightDirInWorldSpace", {0.3f, -0.8f, 0.52f, 0}},
      {"Specular", {0.9f, 0.8f, 0.6f, 0}},         {"CosinePower", {6, 0, 0, 0}},
      {"ReflectionAmount", {0.8f, 0, 0, 0}},       {"ReflectionDistortionAmount", {0.05f, 0, 0, 0}},
      {"RefractionAmount", {0.7f, 0, 0, 0}},       {"RefractionDistortionAmount", {0.04f, 0, 0, 0}},
      {"FresnelPowerFactors", {1.2f, -0.1f, 0, 0}}, {"FresnelMinValue", {0.1f, 0, 0, 0}},
      {"FresnelMaxValue", {0.9f, 0, 0, 0}},        {"DiffuseInfluence", {0.5f, 0, 0, 0}},
      {"FogDensity", {0.3f, 0, 0, 0}},             {"FogColor", {0.5f, 0.6f, 0.7f, 0}},
      {"FogMaxValue", {0.6f, 0, 0, 0}},            {"SpecularDistortion", {0.3f, 0, 0, 0}},
      {"WaveBlendFactor", {0.35f, 0, 0, 0}},
  };
  // Here too only the last column feeds w, with 1, so w stays 1 for any point whose own w is 1.
  WaterMatrices matrices_ = {
      {"ReflectionViewProjection", {{0.8f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, -0.7f, 0, 0}, {0.05f, 0.1f, 0.5f, 1}}},
      {"RefractionViewProjection", {{0.7f, 0.1f, 0, 0}, {0, 0.3f, 0, 0}, {0.1f, 0.75f, 0, 0}, {-0.05f, 0, 0.5f, 1}}},
  };
  CpuTexture normalMap_ = codedTexture(1), reflectionMap_ = codedTexture(2), refractionMap_ = codedTexture(3), foam_ = codedTexture(4);
};

TEST_F(WaterProgramTest, TheWaterMixesDistortedReflectionAndRefractionLightsAndFogsThem) {
  expectMesh(
      "Water", grid(3, flat),
      {{"NormalMap", &normalMap_}, {"ReflectionMap", &reflectionMap_}, {"RefractionMap", &refractionMap_}},
      [&](const MeshVertex& v) { return waterVertex(v.position, v); },
      [&](const Varyings& v, bool* unsure) {
        // waterColour writes the blended normal through this pointer. Plain water has no further
        // use for it; the shore program distorts its foam with it.
        glm::vec3 n;
        return glm::vec4(waterColour(v, &n, unsure), 1);
      },
      2);
}

// Adds the breaking wave and the foam on top of the water inputs. The vertex path is moved, then
// waterVertex, then the foam offsets; the pixel path is waterColour, then two foam samples.
class ShoreLineTest : public WaterProgramTest {
 protected:
  void SetUp() override {
    WaterProgramTest::SetUp();
    // insert leaves names that are already in the table as they are, so the water defaults from
    // the base class stay in force.
    params_.insert({{"WaveTime", {0.7f, 0, 0, 0}},
                    {"WavePhaseShift", {2.0f, 0, 0, 0}},
                    {"WaveAmplitudeVariationPhaseShift", {0.5f, 0, 0, 0}},
                    {"WaveAmplitude", {0.15f, 0, 0, 0}},
                    {"WaveAmplitudeVariation", {0.3f, 0, 0, 0}},
                    {"WaveSplashPower", {2.5f, 0, 0, 0}},
                    {"WaveReturnPower", {0.7f, 0, 0, 0}},
                    {"FoamTime1", {0.3f, 0, 0, 0}},
                    {"FoamTime2", {1.1f, 0, 0, 0}},
                    {"FoamPhaseShift1", {1.5f, 0, 0, 0}},
                    {"FoamPhaseShift2", {-2.0f, 0, 0, 0}},
                    {"FoamAmplitude1", {0.1f, 0, 0, 0}},
                    {"FoamAmplitude2", {0.05f, 0, 0, 0}},
                    {"FoamDistortionFactor1_1", {0.1f, 0, 0, 0}},
                    {"FoamDistortionFactor1_2", {0.05f, 0, 0, 0}},
                    {"FoamDistortionFactor2_1", {0.07f, 0, 0, 0}},
                    {"FoamDistortionFactor2_2", {0.03f, 0, 0, 0}},
                    {"FoamIntensity1", {0.2f, 0, 0, 0}},
                    {"FoamIntensity2", {0.15f, 0, 0, 0}},
                    {"FoamDelta", {0.25f, 0, 0, 0}}});
  }

  // Where the breaking wave puts a vertex of object space.
  glm::vec3 moved(const MeshVertex& v) const {
    float phase = x("WaveTime") + x("WavePhaseShift") * v.t2.x;
    // Uses the phase before it is wrapped, then wraps the sum itself. The z term makes the wave's
    // strength vary along the shore.
    float amplitudePhase = wrapped(phase + x("WaveAmplitudeVariationPhaseShift") * v.position.z);
    phase = wrapped(phase);
    // The sine minus 1 lies in -2..0, so the amplitude runs from 0.15 * (1 - 0.6) = 0.06 up to the
    // full 0.15.
    float amplitude = x("WaveAmplitude") * (1 + x("WaveAmplitudeVariation") * (std::sin(amplitudePhase) - 1));
    float s = 0.5f + 0.5f * std::sin(phase);
    // This is s raised to a power, written as exp2 and log2. At s = 0 the logarithm is minus
    // infinity and the result 0, as long as the power is positive. The power changes where the
    // cosine crosses zero; there s is 0 or 1 and both powers agree, so the wave does not jump. At
    // phase 0, s = 0.5 gives 0.5^0.7 = 0.62, at phase pi 0.5^2.5 = 0.18.
    float shape = std::exp2((std::cos(phase) < 0 ? x("WaveSplashPower") : x("WaveReturnPower")) * std::log2(s));
    float height = amplitude * shape * (1 - v.t2.y);
    // The vertex moves level towards the object-space point x = 100, z = -150; y never changes.
    // Despite its name, height is the length of that step, and t2.y = 1 makes it zero.
    glm::vec3 towards{100 - v.position.x, 0, -150 - v.position.z};
    float distance = glm::length(towards);
    // On the shore point itself the distance is 0 and dividing by it would give NaN, so the
    // direction becomes zero.
    return v.position + (distance > 0 ? towards / distance : glm::vec3(0)) * height;
  }

  VertexOut shoreVertex(const MeshVertex& v) const {
    glm::vec3 q = moved(v);
    VertexOut out = waterVertex(q, v);
    // The foam coordinates come from the mesh unchanged, while the two offsets depend on the moved
    // x. Taking v.position.x instead would shift the foam against the wave.
    out.out.foamUv = v.t1;
    out.out.foamOffsets = {x("FoamAmplitude1") * std::sin(wrapped(x("FoamTime1") + x("FoamPhaseShift1") * q.x)),
                           x("FoamAmplitude2") * std::sin(wrapped(x("FoamTime2") + x("FoamPhaseShift2") * q.x))};
    return out;
  }

  glm::vec4 shorePixel(const Varyings& v, bool* unsure) const {
    glm::vec3 n;
    glm::vec3 c = waterColour(v, &n, unsure);
    // The two layers use the normal's x and y in opposite roles, and the second is also shifted by
    // FoamDelta, so they do not coincide. Both samples can raise the unsure flag set up for the
    // pixel.
    glm::vec2 foam1{v.foamUv.x + n.x * x("FoamDistortionFactor1_1"),
                    v.foamUv.y + n.y * x("FoamDistortionFactor1_2") + v.foamOffsets.x};
    glm::vec2 foam2{v.foamUv.x + n.y * x("FoamDistortionFactor2_1") + x("FoamDelta"),
                    v.foamUv.y + n.x * x("FoamDistortionFactor2_2") + v.foamOffsets.y};
    c += x("FoamIntensity1") * foam_.sample(foam1, unsure).a + x("FoamIntensity2") * foam_.sample(foam2, unsure).a;
    // The alpha comes from the undistorted coordinate. It reaches 0.6 + 0.5 = 1.1 at z = -1, so
    // the clamp does take effect on this mesh.
    return {c, saturate(v.foamUv.y)};
  }

  std::vector<std::pair<const char*, const CpuTexture*>> textures() const {
    return {{"NormalMap", &normalMap_},
            {"ReflectionMap", &reflectionMap_},
            {"RefractionMap", &refractionMap_},
            {"FoamTexture", &foam_}};
  }
};

TEST_F(ShoreLineTest, TheShoreLineMovesTheSurfaceByItsWaveAndAddsTwoFoamLayers) {
  std::vector<MeshVertex> mesh = grid(3, flat);
  int still = 0, movedCount = 0;
  // Exact comparison works because a step of length 0 adds exact zeros. Both counts must be above
  // zero, or the mesh would leave one of the two cases undrawn.
  for (const MeshVertex& v : mesh) (moved(v) == v.position ? still : movedCount) += 1;
  EXPECT_GT(still, 0) << "vertices with t2.y = 1 stay";
  EXPECT_GT(movedCount, 0);
  expectMesh(
      "ShoreLine", mesh, textures(), [&](const MeshVertex& v) { return shoreVertex(v); },
      [&](const Varyings& v, bool* unsure) { return shorePixel(v, unsure); }, 2);
}

// A vertex on the shore point has no direction to move in and stays where it
// is; its triangle still draws.
TEST_F(ShoreLineTest, AVertexOnTheShorePointStays) {
  // Brings the shore point to the world origin, in the middle of the target. SetUp has already
  // copied the old matrix to the node, so it is copied again.
  world_ = glm::translate(glm::mat4(1), glm::vec3(-100, 0, 150));
  node.world = toMatrix(world_);
  std::vector<MeshVertex> mesh = grid(1, flat);
  // grid(1, ...) gives six vertices; the first triangle is kept for its other attributes, and its
  // positions and t2 are replaced. With t2.y = 0 nothing damps the wave, so only the zero distance
  // can hold the first vertex still.
  mesh.resize(3);
  const glm::vec3 corners[3] = {{100, 0, -150}, {101, 0, -151}, {100.6f, 0, -149.2f}};
  for (int i = 0; i < 3; ++i) {
    mesh[i].position = corners[i];
    mesh[i].t2 = {0.4f, 0.0f};
  }
  EXPECT_EQ(moved(mesh[0]), mesh[0].position);
  EXPECT_NE(moved(mesh[1]), mesh[1].position);
  // The triangle covers about 0.45 of the 4 square units of clip space, some 11 percent, so the
  // default minimum of a quarter of the target is out of reach and 40 pixels are asked for.
  expectMesh(
      "ShoreLine", mesh, textures(), [&](const MeshVertex& v) { return shoreVertex(v); },
      [&](const Varyings& v, bool* unsure) { return shorePixel(v, unsure); }, 2, 40);
}

TEST_F(WaterProgramTest, TheCausticsShowTheMapScaledByTheDepthBelowTheWater) {
  // Replaces the whole table, so the water and shore helpers, which look up their own names,
  // cannot be used in this test.
  params_ = {{"InvMaxDepth", {1.5f, 0, 0, 0}},        {"WaterHeight", {0.2f, 0, 0, 0}},
             {"xAxisWithScale", {0.5f, 0, 0.1f, 0}},  {"yAxisWithScale", {0.05f, 0.1f, 0.45f, 0}},
             {"CausticsColor", {0.9f, 0.7f, 1.0f, 0}}};
  // Moved so that the map coordinates are positive, the view moved back.
  world_ = glm::translate(glm::mat4(1), glm::vec3(1, 0, 1));
  // The last column takes back the shift: 0.8 * 1 - 0.8 = 0 on both screen axes, which keeps the
  // mesh centred.
  viewProjection_[3] = {-0.8f, -0.8f, 0.5f, 1};
  node.world = toMatrix(world_);
  camera.viewProjection = toMatrix(viewProjection_);
  CpuTexture map = codedTexture(5);
  expectMesh(
      "Caustics", grid(2, underWater), {{"CausticsMap", &map}},
      [&](const MeshVertex& v) {
        glm::vec4 world = world_ * glm::vec4(v.position, 1);
        Varyings o;
        o.uv = {glm::dot(glm::vec3(p("xAxisWithScale")), glm::vec3(world)),
                glm::dot(glm::vec3(p("yAxisWithScale")), glm::vec3(world))};
        // Left unclamped so that it interpolates linearly; the pixel program clamps. At the lowest
        // corner, y = -0.65, it is 0.85 * 1.5 = 1.275, which becomes 1, and at the highest 0.225.
        o.depth = (x("WaterHeight") - world.y) * x("InvMaxDepth");
        return VertexOut{timesRows(world, viewProjection_), o};
      },
      [&](const Varyings& v, bool* unsure) {
        return glm::vec4(saturate(v.depth) * glm::vec3(p("CausticsColor")) * glm::vec3(map.sample(v.uv, unsure)), 1);
      },
      1);
}

TEST_F(WaterProgramTest, TheChromaticDarkeningFadesEachChannelWithTheWaterCrossed) {
  params_ = {{"InvMaxDepth", {1.5f, 0, 0, 0}},
             {"WaterHeight", {0.2f, 0, 0, 0}},
             {"InvHalfWayLength", {1.5f, 0.8f, 0.3f, 0}}};
  expectMesh(
      "ChromaticDarken", grid(2, underWater), {},
      [&](const MeshVertex& v) {
        glm::vec4 world = world_ * glm::vec4(v.position, 1);
        glm::vec3 eye{camera.position.x, camera.position.y, camera.position.z};
        float below = x("WaterHeight") - world.y;
        Varyings o;
        // The part of the line from the eye to the vertex that lies under the water plane, found
        // by similar triangles. With the eye at 1.5 and a vertex at -0.45, it is 0.65 / 1.95, a
        // third of the line. The eye must be higher than the vertex, or the divisor reaches zero.
        o.underWater = (glm::vec3(world) - eye) * below / (eye.y - world.y);
        o.depth = below * x("InvMaxDepth");
        return VertexOut{timesRows(world, viewProjection_), o};
      },
      [&](const Varyings& v, bool*) {
        // The length is taken per pixel from the interpolated vector. A channel halves for each 1
        // / InvHalfWayLength of water: after a length of 2 the factors are 2^-3 = 0.125, 2^-1.6 =
        // 0.33 and 2^-0.6 = 0.66.
        glm::vec3 fade = glm::exp2(-glm::length(v.underWater) * glm::vec3(p("InvHalfWayLength")));
        return glm::vec4(fade, saturate(v.depth));
      },
      2);
}

}  // namespace
}  // namespace gfx
