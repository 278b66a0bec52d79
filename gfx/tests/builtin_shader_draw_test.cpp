/*
 * Draws quads through the built-in shader programs on an offscreen device and checks the pixels
 * against the same formulas worked out on the CPU. The fixture brings up window, device, render
 * state, material system and shader manager in that order, and a test registers its shaders before
 * drawing. Two tables drive the work: one for programs that place a quad in the scene, whose
 * reference is a small software rasteriser, and one for full-screen post effects, whose references
 * are lambdas evaluated at each pixel. Parameter values sent to a program are repeated as
 * constants in its reference, so the two must be changed together. The remaining tests cover
 * registration, the radial blurs at the exact screen centre, and a program that does not compile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <glm/gtc/packing.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tests/shader_blob_fixture.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using math::Matrix44;
using math::Vector4;
using system::RenderDevice;

// Window, post-effect sources and half-float target share this edge length, which makes one pixel
// match one texel in the post-effect tests. It must stay even: the screen centre then lies between
// pixels, and radialMean can divide by the distance to it.
constexpr std::uint32_t kSize = 16;
constexpr std::uint32_t kClear = 0xFF102030;
// Point filtering, clamped: each quarter of the quad shows one texel.
constexpr std::uint32_t kPointClamp = 1 | 1u << 8 | 1u << 11 | 2u << 17 | 2u << 20;
// ARGB, row by row: the first two are the upper row, the last two the lower. The alphas are not
// all 255, so a program that drops the texture's alpha differs from its reference.
constexpr std::uint32_t kTexels[4] = {0xFFFF8000, 0x8000FF40, 0xC04080FF, 0xFFFFFFFF};

// The vertex declaration built in SetUp describes this layout by byte offset: position at 0,
// colour at 16, uv at 20. A field moved or added here needs the same change there; the stride
// follows by itself through sizeof.
struct Vertex {
  float x, y, z, w;
  std::uint32_t argb;
  float u, v;
};

struct Color4 {
  float r, g, b, a;
};

// Splits 0xAARRGGBB into floats of 0..1; pack is the inverse, so a colour that goes through both
// unchanged comes back as the same bytes.
Color4 unpack(std::uint32_t argb) {
  return {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}
Color4 operator*(Color4 a, Color4 b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color4 operator+(Color4 a, Color4 b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
std::uint32_t pack(Color4 c) {
  auto q = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// Fills the matrix in memory order, one row after the other, with the translation in the last row
// as the matrices of this test use it. The copy is not bounded by the matrix, so the list must not
// hold more than 16 values.
Matrix44 rows(std::initializer_list<float> values) {
  Matrix44 m;
  std::copy(values.begin(), values.end(), &m.m[0][0]);
  return m;
}

// How a program places the quad and colours it.
enum class Placement { Transform, ViewProjection, WorldViewProjection, ClipSpace };

// One row tells quad how to build the vertices, draw which parameters to set, and ndc and shade
// how to predict the result. A wrong flag therefore shows as a pixel mismatch.
struct Case {
  const char* shader;
  Placement placement;
  bool ownW;        // the vertex's own w is used: the quad is sent with w = 2
  const char* texture;  // the texture parameter, if any
  bool vertexColor;
  const char* colorParam;  // a colour parameter the pixel program outputs or multiplies by
  bool hud;                // MulColor and AddColor
};

const Case kCases[] = {
    {"PolyRenderer", Placement::Transform, false, "polyTexture", true, nullptr, false},
    {"LineRenderer", Placement::Transform, false, nullptr, true, nullptr, false},
    {"FastHUDRenderer", Placement::Transform, false, "polyTexture", true, nullptr, true},
    {"Billboard", Placement::ViewProjection, false, "baseTexture", false, "color", false},
    {"DynObjColor", Placement::ViewProjection, true, nullptr, true, nullptr, false},
    {"DynObjTex", Placement::ViewProjection, true, "DiffuseTexture", false, nullptr, false},
    {"DynObjTexColor", Placement::ViewProjection, true, "DiffuseTexture", true, nullptr, false},
    {"DynObjColorWorld", Placement::WorldViewProjection, true, nullptr, false, "Color", false},
    {"StencilShadowFullScreenQuad", Placement::ClipSpace, false, nullptr, false, "Color", false},
    {"glassCarShader", Placement::WorldViewProjection, false, nullptr, false, "ghostColor", false},
};

// Four different channel values, so that swapped channels in the vertex declaration or in a
// program change the picture.
constexpr std::uint32_t kVertexColor = 0xC0804020;
constexpr float kParamColor[4] = {0.25f, 0.75f, 0.5f, 0.625f};
constexpr float kMulColor[4] = {0.5f, 1.0f, 0.25f, 1.0f};
constexpr float kAddColor[4] = {0.125f, 0.0f, 0.25f, 0.0f};

// The device as the render start-up makes it, on SDL's offscreen driver, with
// the shader manager holding the built-in shaders.
class BuiltinShaderDrawTest : public ::testing::Test {
 protected:
  // Each step needs the ones before it: the video driver is chosen before the window is made, the
  // device needs the window, and the render state needs the device. A failed ASSERT leaves the
  // rest undone, but TearDown still runs, so it has to cope with a partial set-up.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("shader test", kSize, kSize)) << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(RenderState::create(rd().device));
    ASSERT_TRUE(MaterialSystem::create());
    // The manager starts without the built-in shaders; a test that wants them calls
    // registerBuiltinShaders itself.
    ASSERT_TRUE(ShaderManager::create());
    const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT4, 0, gpu::DECLUSAGE_POSITION, 0},
                                           {0, 16, gpu::DECLTYPE_COLOR, 0, gpu::DECLUSAGE_COLOR, 0},
                                           {0, 20, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 0},
                                           gpu::kDeclEnd};
    ASSERT_EQ(device().createVertexDeclaration(elements, &declaration_), gpu::OK);
    ASSERT_EQ(device().createTexture(2, 2, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture_), gpu::OK);
    // The last argument is the row pitch in bytes: two texels of four bytes each.
    ASSERT_EQ(device().loadLevel(texture_, gpu::CUBEMAP_FACE_POSITIVE_X, 0, kTexels, 8), gpu::OK);

    // The camera at the origin looks along +z; a flat projection of view space.
    camera.setProjectionMatrix(&kProjection);
    // Moves the object half a unit along x. Only the WorldViewProjection cases use it, so a
    // program that leaves out the world matrix draws its quad in the wrong place.
    node.world = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1});
  }

  // Undoes SetUp backwards. The two handles belong to the device and are released before it goes,
  // and the window outlives the device that draws into it. The checks for the singleton and its
  // device cover a SetUp that stopped early.
  void TearDown() override {
    ShaderManager::destroy();
    MaterialSystem::destroy();
    RenderState::destroy();
    if (RenderDevice::exists()) {
      if (gpu::Device* d = rd().device) {
        d->release(declaration_);
        d->release(texture_);
      }
      RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }
  gpu::Device& device() { return *rd().device; }

 public:
  // Public, like the read functions below, because drawPostCases is a free function that works on
  // the fixture from outside.
  gpu::DeclarationHandle declaration() const { return declaration_; }

  // The target's pixels as floats, r, g, b, a each.
  std::vector<float> readHalfFloats(rhw::RenderTarget* target) {
    // The target's pixels are copied into a system-memory surface, which can then be locked and
    // decoded. The target must be kSize by kSize in the half-float format to match that surface.
    // When a step fails, the failure is recorded and the result is empty; the caller checks the
    // size before it indexes.
    gpu::SurfaceHandle copy;
    std::vector<float> out;
    EXPECT_EQ(device().createOffscreenPlainSurface(kSize, kSize, gpu::FMT_A16B16G16R16F, gpu::POOL_SYSTEMMEM, &copy),
              gpu::OK);
    gpu::LockedRect locked{};
    if (device().getRenderTargetData(target->surfaces->surface, copy) == gpu::OK &&
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      for (std::uint32_t y = 0; y < kSize; ++y) {
        // The pitch counts bytes and may be larger than the pixels of a row, so the row address is
        // worked out on a byte pointer before the cast to half floats.
        const auto* row = reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(locked.bits) +
                                                                 y * locked.pitch);
        for (std::uint32_t i = 0; i < kSize * 4; ++i) out.push_back(glm::unpackHalf1x16(row[i]));
      }
      device().unlockRect(copy);
    } else {
      ADD_FAILURE() << "the half-float target cannot be read";
    }
    // Reached from both branches, so the copy is released after a failed read as well.
    device().release(copy);
    return out;
  }

  Image read() { return gfx::testing::readBackBuffer(kSize, kSize); }

  // The quad's corners as the case sends them: (±1, ±1) at z = 5, uv 0..1.
  std::vector<Vertex> quad(const Case& c) const {
    float w = c.ownW ? 2.0f : 1.0f;
    // Transform and ClipSpace quads go through no projection, so their z must already lie within
    // the depth range. The other quads stand five units away, which the -0.1 depth factor of
    // kProjection brings to a magnitude of 0.5.
    float z = c.placement == Placement::ClipSpace || c.placement == Placement::Transform ? 0.5f : 5.0f;
    auto corner = [&](float x, float y, float u, float v) {
      // Every coordinate is multiplied by w, so the divide by w gives back the same point. With w
      // = 2 the corner (1, 1, 5) is sent as (2, 2, 10, 2); a program that replaced w by 1 would
      // draw the quad at twice its size.
      return Vertex{x * 0.5f * w, y * 0.5f * w, z * w, w, kVertexColor, u, v};
    };
    if (c.placement == Placement::ClipSpace) {
      // Already in clip space: a quarter of the screen.
      return {{-0.5f, 0.75f, 0.5f, 1, kVertexColor, 0, 0},
              {0.25f, 0.75f, 0.5f, 1, kVertexColor, 1, 0},
              {-0.5f, -0.25f, 0.5f, 1, kVertexColor, 0, 1},
              {0.25f, -0.25f, 0.5f, 1, kVertexColor, 1, 1}};
    }
    // Upper left, upper right, lower left, lower right. The triangle lists in reference and draw
    // index the corners in this order.
    return {corner(-2, 2, 0, 0), corner(2, 2, 1, 0), corner(-2, -2, 0, 1), corner(2, -2, 1, 1)};
  }

  // Where the CPU puts a vertex in normalised device coordinates.
  Vector4 ndc(const Case& c, const Vertex& v) const {
    // Follows the vertex program by hand. For Transform, the corner (-1, 1) is halved and shifted
    // by (0.25, -0.25) to (-0.25, 0.25), and the corner (1, -1) lands at (0.75, -0.75): a block of
    // 8 by 8 pixels.
    Vector4 p{v.x, v.y, v.z, v.w};
    // Programs that do not use the vertex's w treat it as 1, and so does the reference.
    if (!c.ownW) p.w = 1.0f;
    Vector4 clip = p;
    Matrix44 wvp;
    switch (c.placement) {
      case Placement::Transform: Matrix44::transformVector4(clip, p, kTransform); break;
      case Placement::ViewProjection: Matrix44::transformVector4(clip, p, camera.viewProjection); break;
      case Placement::WorldViewProjection:
        // World first, then view and projection: with the translation in the last row, the matrix
        // applied first stands on the left.
        Matrix44::multiplyAffine(wvp, node.world, camera.viewProjection);
        Matrix44::transformVector4(clip, p, wvp);
        break;
      case Placement::ClipSpace: clip.w = 1.0f; break;
    }
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f};
  }

  // What the program computes for a point of the quad.
  Color4 shade(const Case& c, float u, float v) const {
    Color4 vertex = unpack(kVertexColor);
    Color4 param{kParamColor[0], kParamColor[1], kParamColor[2], kParamColor[3]};
    // Point sampling of the 2 x 2 texture: v picks the row and u the column. At u = 0.75, v = 0.25
    // the index is 0 + 1, the upper right texel.
    Color4 texel = unpack(kTexels[(v < 0.5f ? 0 : 2) + (u < 0.5f ? 0 : 1)]);
    // White is neutral in the products below, so a case without a texture starts from its vertex
    // or parameter colour.
    Color4 out{1, 1, 1, 1};
    if (c.hud) {
      Color4 mul{kMulColor[0], kMulColor[1], kMulColor[2], kMulColor[3]};
      Color4 add{kAddColor[0], kAddColor[1], kAddColor[2], kAddColor[3]};
      // Leaves before the general path, since the added colour comes after the products. For the
      // first texel, red is 1 * (0.502 * 0.5) + 0.125 = 0.376, and the whole pixel packs to
      // 0xC0602040.
      return texel * (vertex * mul) + add;
    }
    if (c.texture) out = texel;
    if (c.vertexColor) out = out * vertex;
    if (c.colorParam) out = out * param;
    return out;
  }

  // The reference image: the quad's two triangles rasterised at pixel centres.
  Image reference(const Case& c) const {
    // Projects the corners once, then tests each pixel centre against the two triangles. Plain
    // linear interpolation of uv is enough because all four corners of a case share one w, so
    // there is no perspective to correct.
    std::vector<Vertex> q = quad(c);
    Vector4 p[4];
    for (int i = 0; i < 4; ++i) p[i] = ndc(c, q[static_cast<std::size_t>(i)]);
    Image image(kSize, kSize, kClear);
    const int triangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) {
        // The centre of pixel (0, 0) is at (-0.9375, 0.9375): x grows to the right, but y falls as
        // the row number rises.
        float px = (x + 0.5f) / kSize * 2 - 1, py = 1 - (y + 0.5f) / kSize * 2;
        for (const auto& t : triangles) {
          const Vector4 &a = p[t[0]], &b = p[t[1]], &d = p[t[2]];
          // Twice the signed area. The weights are divided by it, so its sign cancels and the
          // winding of the triangle does not matter.
          float area = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
          float l1 = ((px - a.x) * (d.y - a.y) - (d.x - a.x) * (py - a.y)) / area;
          float l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
          float l0 = 1 - l1 - l2;
          // The small negative margin keeps centres that lie on the shared diagonal from being
          // lost to rounding in both triangles. Such a centre is coloured by the first triangle
          // that accepts it, and the break below skips the second; both give the same uv there.
          if (l0 < -1e-4f || l1 < -1e-4f || l2 < -1e-4f) continue;
          const Vertex &va = q[static_cast<std::size_t>(t[0])], &vb = q[static_cast<std::size_t>(t[1])],
                       &vd = q[static_cast<std::size_t>(t[2])];
          image.at(x, y) = pack(shade(c, l0 * va.u + l1 * vb.u + l2 * vd.u, l0 * va.v + l1 * vb.v + l2 * vd.v));
          break;
        }
      }
    return image;
  }

  Image draw(const Case& c) {
    // Sends one case through the real path: look up the shader, fill a new material, draw between
    // beginScene and endScene, then read the back buffer. A shader that is not found is reported
    // and yields an empty image, which the caller's size check catches before pixels are compared.
    auto* shader = static_cast<HWShader*>(ShaderManager::get()->findShader(c.shader));
    EXPECT_NE(shader, nullptr) << c.shader;
    if (!shader) return {};
    EXPECT_TRUE(shader->hasPrograms(0)) << c.shader;
    std::unique_ptr<Material> m(shader->createMaterial());
    // Looked up by name since not every program has this parameter; the others place the quad by
    // the camera and object constants, or not at all.
    if (m->hasParam("Transform")) {
      EXPECT_TRUE(m->setMatrixArray(m->getParamIndex("Transform"), &kTransform, 1));
    }
    if (c.colorParam) {
      EXPECT_TRUE(m->setFloatArray(m->getParamIndex(c.colorParam), kParamColor, 4)) << c.shader;
    }
    if (c.hud) {
      EXPECT_TRUE(m->setFloatArray(m->getParamIndex("MulColor"), kMulColor, 4));
      EXPECT_TRUE(m->setFloatArray(m->getParamIndex("AddColor"), kAddColor, 4));
    }
    if (c.texture) {
      // The same parameter index takes both the texture handle and the sampler state, so both have
      // to be set through it.
      std::int32_t index = m->getParamIndex(c.texture);
      EXPECT_TRUE(m->setWords(index, &texture_.value, 1)) << c.shader;
      EXPECT_TRUE(m->setSamplerState(index, kPointClamp));
    }
    rd().beginScene(rd().getBackBuffer(), nullptr);
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    // Set for every case, including those whose program places the quad without a camera. This
    // keeps the call sequence the same for all rows.
    shader->setCameraConstants(camera, 0);
    shader->setObjectConstants(node, camera, 0);
    shader->applyMaterial(*m, 0);
    gfx::setVertexDeclaration(declaration_);
    // Both windings, so the default culling keeps one of them.
    std::vector<Vertex> q = quad(c);
    // Two triangles in one winding, then the same two reversed. Whichever winding the culling
    // drops, the quad is still covered, so the test does not depend on the cull mode.
    const Vertex both[12] = {q[0], q[1], q[2], q[1], q[3], q[2], q[0], q[2], q[1], q[1], q[2], q[3]};
    EXPECT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 4, both, sizeof(Vertex)), gpu::OK) << c.shader;
    rd().endScene(0);
    return read();
  }

  // Halves and shifts by unequal signs in x and y, so that a transposed matrix or a flipped axis
  // moves the quad away from its reference.
  static inline const Matrix44 kTransform = rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, -0.25f, 0, 1});
  static inline const Matrix44 kProjection =
      rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.1f, 0, 0.125f, -0.25f, 0, 1});

  Camera camera;
  SceneNode node;
  gpu::DeclarationHandle declaration_;
  gpu::TextureHandle texture_;
};

TEST_F(BuiltinShaderDrawTest, TheBuiltinShadersRegisterInTheirOrder) {
  ShaderManager::get()->registerBuiltinShaders();
  EXPECT_STREQ(ShaderManager::get()->specPath(), "data/shaders/shaderspec.xml");
  std::vector<std::string> expected;
  // Collects the ordered names that have a blob. A name without one makes the list too short and a
  // blob present twice makes it too long, so the size check below catches either.
  for (std::size_t i = 0; i < kBuiltinShaderOrderCount; ++i)
    for (std::size_t b = 0; b < kBuiltinShaderCount; ++b)
      if (std::strcmp(kBuiltinShaderBlobs[b].name, kBuiltinShaderOrder[i]) == 0) expected.push_back(kBuiltinShaderOrder[i]);
  EXPECT_EQ(expected.size(), kBuiltinShaderOrderCount) << "every built-in shader has its blob";
  EXPECT_EQ(kBuiltinShaderOrderCount, 52u);
  ASSERT_EQ(ShaderManager::get()->count(), expected.size());
  for (const Case& c : kCases) EXPECT_NE(ShaderManager::get()->findShader(c.shader), nullptr) << c.shader;
  // Lookup is case-sensitive: the registered name is "Blur_1".
  EXPECT_EQ(ShaderManager::get()->findShader("blur_1"), nullptr);

  // The manager registered copies: a second manager registers the same blobs again.
  ShaderManager::destroy();
  // Registering again from the same static blobs works only if the first manager left them
  // unchanged. TearDown destroys this second manager.
  ASSERT_TRUE(ShaderManager::create());
  ShaderManager::get()->registerBuiltinShaders();
  EXPECT_EQ(ShaderManager::get()->count(), expected.size());
}

TEST_F(BuiltinShaderDrawTest, EachProgramDrawsWhatItsReferenceComputes) {
  ShaderManager::get()->registerBuiltinShaders();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shader);
    Image actual = draw(c);
    Image expected = reference(c);
    std::uint32_t covered = 0;
    // Counts the pixels the reference has changed. The bounds guard against a comparison that
    // proves nothing, such as a quad off screen, where both images are plain clear colour. The
    // clip-space quad is the smallest to be checked by hand: 6 by 8 pixels, or 48.
    for (std::uint32_t p : expected.pixels) covered += p != kClear;
    EXPECT_GT(covered, 32u) << "the quad is on screen";
    EXPECT_LT(covered, kSize * kSize) << "and not all of it";
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    // The largest difference in any single channel, alpha included. One step is allowed because
    // the GPU and pack may round the same value to neighbouring bytes.
    int worst = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>(actual.pixels[i] >> shift & 0xFF) -
                                         static_cast<int>(expected.pixels[i] >> shift & 0xFF)));
    EXPECT_LE(worst, 1) << "within 1/255";
  }
}

// The post effects read 16 x 16 coded textures, point sampled and clamped, over a
// full-screen quad: pixel (x, y) reads texel (x, y) at its centre, one texel is 1/16.
struct Texels {
  std::vector<std::uint32_t> argb;
  // Coordinates outside the image go to the nearest edge texel, as with the clamped samplers: (-3,
  // 5) reads (0, 5). The blur and down-sample references rely on this at the borders.
  Color4 at(int x, int y) const {
    x = std::clamp(x, 0, static_cast<int>(kSize) - 1);
    y = std::clamp(y, 0, static_cast<int>(kSize) - 1);
    return unpack(argb[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)]);
  }
};

Texels coded(std::uint32_t seed) {
  Texels t;
  for (std::uint32_t y = 0; y < kSize; ++y)
    for (std::uint32_t x = 0; x < kSize; ++x) {
      std::uint32_t i = y * kSize + x;
      // Red follows the column, green the row and blue the running index, so a sample taken one
      // texel off shows in some channel. Seed 1 at (2, 3) has index 50 and gives red 69, green 59
      // and blue 171. The seed makes the sources differ, which exposes samplers bound to the wrong
      // texture.
      std::uint32_t r = (x * 16 + seed * 37) & 0xFF, g = (y * 16 + seed * 11) & 0xFF, b = (i * 29 + seed) & 0xFF;
      // The mask 0xBF limits the addend to 191, so alpha runs from 64 to 255, never overflows its
      // byte and is never zero.
      std::uint32_t a = 0x40 + ((i * 53 + seed * 7) & 0xBF);
      t.argb.push_back(a << 24 | r << 16 | g << 8 | b);
    }
  return t;
}

// A colour mask with empty texels.
Texels mask() {
  Texels t = coded(5);
  // Clears every third texel, alpha included. Since 16 is not a multiple of 3, the empty texels
  // shift from row to row. They give the pictogram program its case of an empty mask.
  for (std::size_t i = 0; i < t.argb.size(); i += 3) t.argb[i] = 0;
  return t;
}

// The sources the post effects read; each sampler takes one of them.
constexpr int kSourceCount = 5;
// The index is what SamplerSource refers to. Sources 0 and 1 are also the two textures passed to
// each reference; formulas that need the others read this array directly.
const Texels kSources[kSourceCount] = {coded(1), coded(2), coded(3), coded(4), mask()};
// The half-float RGBA render-target format.
constexpr std::uint32_t kHalfFloatTarget = 7;

struct SamplerSource {
  const char* name;
  int source;
};
// Binding goes by parameter name. Some names share a source, such as "baseTexture2" and
// "secondTexture", so a program that had both would see the same image twice.
constexpr SamplerSource kSamplerSources[] = {
    {"baseTexture", 0},  {"baseTexture2", 1},    {"secondTexture", 1}, {"thirdTexture", 2},
    {"depthTexture", 3}, {"carTextureColor", 4}, {"carUpperColor", 3},
};

// Each parameter is sent as four floats, whatever the program uses of them; the unused ones are
// filled with zero.
struct Param {
  const char* name;
  float v[4];
};

Color4 scale(Color4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
float sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Several rows may name the same shader with other parameters. The sampler must fit the reference:
// one that reads whole texels needs point filtering, one that calls bilinear needs the linear
// state.
struct PostCase {
  const char* shader;
  std::vector<Param> params;
  // The program's formula at pixel (x, y) over the first and second textures.
  std::function<Color4(const Texels&, const Texels&, int, int)> reference;
  std::uint32_t sampler = kPointClamp;
  int tolerance = 1;  // in steps of 1/255
};

// Linear filtering, clamped: for the programs that sample between texels.
constexpr std::uint32_t kLinearClamp = 1 | 2u << 8 | 2u << 11 | 2u << 17 | 2u << 20;

constexpr float kTexel = 1.0f / kSize;
// Tap distances 0 to 5 and their weights, spread over two vectors each. The weights are repeated
// in blur, and dir makes the blur run along x only.
const std::vector<Param> kBlurParams = {{"coord0", {0, 1, 2, 3}},   {"coord1", {4, 5, 0, 0}},
                                        {"delta", {kTexel, kTexel, 0, 0}}, {"dir", {1, 0, 0, 0}},
                                        {"factor0", {0.2f, 0.15f, 0.1f, 0.05f}}, {"factor1", {0.04f, 0.03f, 0, 0}}};
const std::vector<Param> kDelta = {{"delta", {kTexel, kTexel, 0, 0}}};

Color4 blur(const Texels& t, int x, int y, int n) {
  // The centre counts once and each further weight goes to a pair of texels, left and right. With
  // n = 2 the result is 0.2 * centre + 0.15 * (left + right). All six weights add up to 0.94, so
  // the sum stays below 1. n must not exceed 6, the length of the table.
  const float w[6] = {0.2f, 0.15f, 0.1f, 0.05f, 0.04f, 0.03f};
  Color4 sum = scale(t.at(x, y), w[0]);
  for (int j = 1; j < n; ++j) sum = sum + scale(t.at(x + j, y) + t.at(x - j, y), w[j]);
  return sum;
}

// The mean of the taps at (x + i, y + j) for the listed offsets.
Color4 mean(const Texels& t, int x, int y, std::initializer_list<std::pair<int, int>> taps) {
  Color4 sum{0, 0, 0, 0};
  // Taps beyond the border are clamped by Texels::at and still counted, so the divisor is the same
  // for every pixel. The list must not be empty.
  for (auto [i, j] : taps) sum = sum + t.at(x + i, y + j);
  return scale(sum, 1.0f / static_cast<float>(taps.size()));
}

Color4 mean8x8(const Texels& t, int x, int y) {
  Color4 sum{0, 0, 0, 0};
  // Offsets -3, -1, 1 and 3 in both directions: 16 taps, hence the factor 1/16.
  for (int j = -3; j <= 3; j += 2)
    for (int i = -3; i <= 3; i += 2) sum = sum + t.at(x + i, y + j);
  return scale(sum, 1.0f / 16);
}

// The amount by which luminance exceeds the threshold, scaled and weighted by alpha. Opaque white
// with threshold 0.4 and scale 3 gives (1 - 0.4) * 3 = 1.8. Below the threshold it is negative,
// which the clamps in bloom and glow turn to black.
float bloomK(Color4 c, float threshold, float s) { return (0.24f * c.r + 0.55f * c.g + 0.21f * c.b - threshold) * s * c.a; }
// The clamps belong to the program's own formula, not to the target: they hold in the half-float
// test too, where nothing else limits the values.
Color4 bloom(Color4 c, float threshold, float s) {
  float k = bloomK(c, threshold, s);
  return {sat(c.r * k), sat(c.g * k), sat(c.b * k), 1};
}
// Takes only the strength from the source texel; the hue is the tint's. The tint's alpha is not
// read, and the result is opaque.
Color4 glow(Color4 c, float threshold, float s, Color4 tint) {
  float k = bloomK(c, threshold, s);
  return {sat(tint.r * k), sat(tint.g * k), sat(tint.b * k), 1};
}

// A value of 1 returns the colour unchanged and 0 replaces it by the grey l. Alpha is added to l
// in full, so l can pass 1: opaque white gives 2. The 8-bit target clamps that, the half-float one
// keeps it.
Color4 desaturate(Color4 c, float value) {
  float l = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b + c.a;
  return {l + value * (c.r - l), l + value * (c.g - l), l + value * (c.b - l), c.a};
}

// Pixel (x, y) of the full-screen quad reads at the centre of texel (x, y).
float uOf(int x) { return (static_cast<float>(x) + 0.5f) / kSize; }

// Linear from a at t = 0 to b at t = 1, alpha included. t is not clamped here, so callers apply
// sat where the program does.
Color4 mix(Color4 a, Color4 b, float t) { return a + scale(b + scale(a, -1), t); }

// A linear sample, clamped at the edges.
Color4 bilinear(const Texels& t, float u, float v) {
  // Texel centres lie at half positions, hence the -0.5: u = 0.5 gives 7.5, an even blend of
  // texels 7 and 8. floor is needed at the left and upper edges, where u = 0 gives -0.5 and has to
  // start from texel -1, which clamps to 0; a plain cast would give 0 and a negative fraction.
  float x = u * kSize - 0.5f, y = v * kSize - 0.5f;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  return mix(mix(t.at(x0, y0), t.at(x0 + 1, y0), fx), mix(t.at(x0, y0 + 1), t.at(x0 + 1, y0 + 1), fx), fy);
}

// Distances along the ray in uv units; the longest, 0.15, is 2.4 texels. The same ten numbers are
// sent in kRadialParams, split into four, one, four and one.
constexpr float kRadialSteps[10] = {0.01f, 0.02f, 0.03f, 0.045f, 0.06f, 0.075f, 0.09f, 0.11f, 0.13f, 0.15f};
const std::vector<Param> kRadialParams = {{"factor1A", {0.01f, 0.02f, 0.03f, 0.045f}},
                                          {"factor1B", {0.06f, 0, 0, 0}},
                                          {"factor2A", {0.075f, 0.09f, 0.11f, 0.13f}},
                                          {"factor2B", {0.15f, 0, 0, 0}},
                                          {"sampleStrength", {1.6f, 0, 0, 0}}};

// The centre sample and ten along the ray towards the screen centre.
Color4 radialMean(const Texels& t, int x, int y) {
  // dx / r and dy / r form a unit vector, so the steps have the same length at every pixel. r is
  // not zero here: with an even kSize the nearest pixel centres are 1/32 away from the middle on
  // each axis.
  float u = uOf(x), v = uOf(y), dx = 0.5f - u, dy = 0.5f - v, r = std::hypot(dx, dy);
  Color4 sum = t.at(x, y);
  for (float k : kRadialSteps) sum = sum + bilinear(t, u + dx / r * k, v + dy / r * k);
  return scale(sum, 1.0f / 11);
}

Color4 radialBlur(const Texels& t, int x, int y) {
  // The blur fades in with distance from the centre. The four middle pixels take about 7% of the
  // blurred colour, while in the corners r * 1.6 is about 1.06 and clamps to the full blur.
  float r = std::hypot(0.5f - uOf(x), 0.5f - uOf(y));
  return mix(t.at(x, y), radialMean(t, x, y), sat(r * 1.6f));
}

Color4 composeColorize(int x, int y) {
  // The numbers repeat the parameters of the "Compose_colorize" row. In the corners r reaches
  // about 0.8, so the blend of the two layers stays within range without a clamp.
  float r = 1.2f * std::hypot(0.5f - uOf(x), 0.5f - uOf(y));
  Color4 layers = mix(kSources[1].at(x, y), kSources[2].at(x, y), r);
  Color4 d = kSources[3].at(x, y);
  // Unpacks a depth from the three colour channels and inverts it. The divisor runs from 0.5 to
  // 2.5, so z lies between 2 for a black texel and 0.4 for a white one, and no division by zero
  // can occur.
  float z = 1 / (2.0f * (0.6f * d.r + 0.3f * d.g + 0.1f * d.b) + 0.5f);
  Color4 colour = scale(kSources[0].at(x, y), sat(z / 0.8f)) + layers;
  // Blends from the near to the far colour by depth and doubles the result, so 0.5 leaves a
  // channel as it is. Alpha is then set to 1 and the tint does not touch it.
  Color4 tint = scale(mix({0.3f, 0.4f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.2f, 0.5f}, sat(z / 1.5f)), 2);
  tint.a = 1;
  Color4 c = colour * tint;
  // Clamps first, then squeezes 0..1 into 0.05..0.95. In the other order, bright sums would escape
  // the upper limit.
  return {0.9f * sat(c.r) + 0.05f, 0.9f * sat(c.g) + 0.05f, 0.9f * sat(c.b) + 0.05f, 0.9f * sat(c.a) + 0.05f};
}

// Saturation, then the curve through (0.1, 0.05), (0.35, 0.3), (0.6, 0.7), (0.9, 0.95).
Color4 colorCorrection(Color4 c) {
  const float a[4] = {0.1f, 0.35f, 0.6f, 0.9f}, b[4] = {0.05f, 0.3f, 0.7f, 0.95f};
  float l = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b + c.a;
  // Adds up the three segments, each clamped to its own part: those below x count in full, those
  // above it not at all. For x = 0.475 this is 0.05 + 0.25 + 0.5 * 0.4 = 0.5. Outside 0.1..0.9 the
  // curve is flat.
  auto curve = [&](float x) {
    float f = b[0];
    for (int k = 0; k < 3; ++k) f += sat((x - a[k]) / (a[k + 1] - a[k])) * (b[k + 1] - b[k]);
    return f;
  };
  // Each channel moves 30% of the way towards l before the curve, and the per-channel factors come
  // after it. Alpha passes through unchanged.
  return {curve(c.r + 0.3f * (l - c.r)) * 0.9f, curve(c.g + 0.3f * (l - c.g)), curve(c.b + 0.3f * (l - c.b)) * 0.8f,
          c.a};
}

Color4 fullBlur(const Texels& t, int x, int y) {
  // The centre has 0.4 and the eight neighbours share 0.6, or 0.075 each. The weights add up to 1,
  // so a plain area keeps its colour.
  Color4 sum = scale(t.at(x, y), 0.4f);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (i != 0 || j != 0) sum = sum + scale(t.at(x + i, y + j), 0.6f / 8);
  return {sat(sum.r), sat(sum.g), sat(sum.b), sat(sum.a)};
}

Color4 pictogram(int x, int y) {
  // The mask's green, blue and alpha each lay one decal colour over the result so far, so the
  // order of the blends matters where channels overlap.
  Color4 t = kSources[4].at(x, y), u = kSources[3].at(x, y);
  Color4 colour = mix(mix(mix({0.8f, 0.1f, 0.1f, 1}, {0.1f, 0.7f, 0.2f, 1}, t.g), {0.2f, 0.3f, 0.9f, 1}, t.b),
                      {0.9f, 0.9f, 0.1f, 1}, t.a);
  // The channel sum can be as high as 4, so the scaled colour may exceed 1 in the half-float
  // target.
  float m = t.r + t.g + t.b + t.a;
  Color4 rgb = mix(scale(colour, m), u, u.a);
  // A steep ramp rather than a step: a sum of 0 gives 0, and 0.02 or more gives 1. The filled mask
  // texels have an alpha of at least 64/255, so they come out opaque; on empty ones the upper
  // texture's alpha decides.
  return {rgb.r, rgb.g, rgb.b, std::max(sat((m - 0.01f) * 100), u.a)};
}

using T2 = const Texels&;
// Each row pairs the parameters sent with the formula expected for them. The down-samplers draw at
// the source's own size, so those without extra taps simply return the texel under the pixel.
// Formulas take whole pixel positions and are evaluated for both target formats, so a clamp
// belongs in a row only if the program itself clamps.
const std::vector<PostCase> kPostCases = {
    {"Blur_1", kBlurParams, [](T2 t, T2, int x, int y) { return scale(t.at(x, y), 0.2f); }},
    {"Blur_2", kBlurParams, [](T2 t, T2, int x, int y) { return blur(t, x, y, 2); }},
    {"Blur_3", kBlurParams, [](T2 t, T2, int x, int y) { return blur(t, x, y, 3); }},
    {"Blur_4", kBlurParams, [](T2 t, T2, int x, int y) { return blur(t, x, y, 4); }},
    {"Blur_5", kBlurParams, [](T2 t, T2, int x, int y) { return blur(t, x, y, 5); }},
    {"Blur_6", kBlurParams, [](T2 t, T2, int x, int y) { return blur(t, x, y, 6); }},
    {"DownSample_1x2", {}, [](T2 t, T2, int x, int y) { return t.at(x, y); }},
    {"DownSample_2x1", {}, [](T2 t, T2, int x, int y) { return t.at(x, y); }},
    {"DownSample_2x2", {}, [](T2 t, T2, int x, int y) { return t.at(x, y); }},
    {"DownSample_1x4", kDelta, [](T2 t, T2, int x, int y) { return mean(t, x, y, {{0, -1}, {0, 1}}); }},
    {"DownSample_2x4", kDelta, [](T2 t, T2, int x, int y) { return mean(t, x, y, {{0, -1}, {0, 1}}); }},
    {"DownSample_4x1", kDelta, [](T2 t, T2, int x, int y) { return mean(t, x, y, {{-1, 0}, {1, 0}}); }},
    {"DownSample_4x2", kDelta, [](T2 t, T2, int x, int y) { return mean(t, x, y, {{-1, 0}, {1, 0}}); }},
    {"DownSample_1x8", kDelta,
     [](T2 t, T2, int x, int y) { return mean(t, x, y, {{0, -3}, {0, -1}, {0, 1}, {0, 3}}); }},
    {"DownSample_2x8", kDelta,
     [](T2 t, T2, int x, int y) { return mean(t, x, y, {{0, -3}, {0, -1}, {0, 1}, {0, 3}}); }},
    {"DownSample_8x1", kDelta,
     [](T2 t, T2, int x, int y) { return mean(t, x, y, {{-3, 0}, {-1, 0}, {1, 0}, {3, 0}}); }},
    {"DownSample_8x2", kDelta,
     [](T2 t, T2, int x, int y) { return mean(t, x, y, {{-3, 0}, {-1, 0}, {1, 0}, {3, 0}}); }},
    {"DownSample_4x4", kDelta,
     [](T2 t, T2, int x, int y) { return mean(t, x, y, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}); }},
    {"DownSample_8x8", kDelta, [](T2 t, T2, int x, int y) { return mean8x8(t, x, y); }},
    {"Compose", {}, [](T2 t, T2, int x, int y) { return t.at(x, y); }},
    {"Blend", {}, [](T2 t, T2 u, int x, int y) { return t.at(x, y) + u.at(x, y); }},
    {"Bloom", {{"threshold", {0.4f, 0, 0, 0}}, {"scale", {3, 0, 0, 0}}},
     [](T2 t, T2, int x, int y) { return bloom(t.at(x, y), 0.4f, 3); }},
    // Above every texel's luminance: all black.
    {"Bloom", {{"threshold", {1.5f, 0, 0, 0}}, {"scale", {3, 0, 0, 0}}},
     [](T2, T2, int, int) { return Color4{0, 0, 0, 1}; }},
    {"Glow", {{"threshold", {0.3f, 0, 0, 0}}, {"scale", {2, 0, 0, 0}}, {"glowColor", {1, 0.5f, 0.25f, 0}}},
     [](T2 t, T2, int x, int y) { return glow(t.at(x, y), 0.3f, 2, {1, 0.5f, 0.25f, 1}); }},
    {"colorize", {{"colorModificator", {0.5f, 1, 0.25f, 0}}},
     [](T2 t, T2, int x, int y) { return t.at(x, y) * Color4{0.5f, 1, 0.25f, 1}; }},
    {"desaturate", {{"value", {1, 0, 0, 0}}}, [](T2 t, T2, int x, int y) { return t.at(x, y); }},
    {"desaturate", {{"value", {0, 0, 0, 0}}}, [](T2 t, T2, int x, int y) { return desaturate(t.at(x, y), 0); }},
    {"desaturate", {{"value", {0.25f, 0, 0, 0}}},
     [](T2 t, T2, int x, int y) { return desaturate(t.at(x, y), 0.25f); }},
    {"Radial_Blur", kRadialParams, [](T2 t, T2, int x, int y) { return radialBlur(t, x, y); }, kLinearClamp},
    {"RadialBlurFast_Blur", kRadialParams, [](T2 t, T2, int x, int y) { return radialMean(t, x, y); },
     kLinearClamp},
    {"RadialBlurFast_Compose", {{"sampleStrength", {1.5f, 0, 0, 0}}},
     [](T2 t, T2, int x, int y) {
       // Colour passes through and alpha carries the blend weight for a later pass. At the corners
       // it is 0.663 * 1.5 = 0.994, still below 1, so both target formats see the same value.
       Color4 c = t.at(x, y);
       c.a = std::hypot(0.5f - uOf(x), 0.5f - uOf(y)) * 1.5f;
       return c;
     }},
    {"Compose_colorize",
     {{"sampleStrength", {1.2f, 0, 0, 0}},
      {"depthParams", {2.0f, 0.5f, 1.5f, 0.8f}},
      {"depthUnpackConst", {0.6f, 0.3f, 0.1f, 0}},
      {"colorModificatorNearPlane", {0.3f, 0.4f, 0.5f, 0}},
      {"colorModificatorFarPlane", {0.6f, 0.5f, 0.2f, 0}},
      {"colorRangeMultiplicator", {0.9f, 0, 0, 0}},
      {"additionalModificator", {0.05f, 0, 0, 0}}},
     [](T2, T2, int x, int y) { return composeColorize(x, y); }},
    {"color_Correction",
     {{"a", {0.1f, 0.35f, 0.6f, 0.9f}},
      {"b", {0.05f, 0.3f, 0.7f, 0.95f}},
      {"saturateValue", {0.3f, 0, 0, 0}},
      {"modificator", {0.9f, 1, 0.8f, 0}}},
     [](T2 t, T2, int x, int y) { return colorCorrection(t.at(x, y)); }},
    {"fullBlur", {{"delta", {kTexel, kTexel, 0, 0}}, {"size", {0.4f, 0, 0, 0}}},
     [](T2 t, T2, int x, int y) { return fullBlur(t, x, y); }},
    {"pictogramColor",
     {{"carColorMain", {0.8f, 0.1f, 0.1f, 1}},
      {"carColorDecal1", {0.1f, 0.7f, 0.2f, 1}},
      {"carColorDecal2", {0.2f, 0.3f, 0.9f, 1}},
      {"carColorDecal3", {0.9f, 0.9f, 0.1f, 1}}},
     [](T2, T2, int x, int y) { return pictogram(x, y); }},
};

// Draws every post-effect row into the target and compares each pixel with
// the row's reference: clamped to 0..1 and rounded for an RGBA8 target, as
// computed for a half-float one.
void drawPostCases(BuiltinShaderDrawTest& test, rhw::RenderTarget* target, bool halfFloat) {
  // The function returns void because the fatal ASSERT macros need that. With halfFloat false the
  // pixels are read from the back buffer, not from the target argument, so the target passed must
  // then be the back buffer.
  gpu::Device& device = *RenderDevice::get()->device;
  gpu::TextureHandle textures[kSourceCount];
  for (int i = 0; i < kSourceCount; ++i) {
    ASSERT_EQ(device.createTexture(kSize, kSize, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &textures[i]), gpu::OK);
    ASSERT_EQ(device.loadLevel(textures[i], gpu::CUBEMAP_FACE_POSITIVE_X, 0, kSources[i].argb.data(), kSize * 4),
              gpu::OK);
  }
  // A screen quad in Direct3D clip space, uv 0..1 from the upper left.
  const Vertex q[4] = {{-1, 1, 0.5f, 1, 0, 0, 0}, {1, 1, 0.5f, 1, 0, 1, 0}, {-1, -1, 0.5f, 1, 0, 0, 1},
                       {1, -1, 0.5f, 1, 0, 1, 1}};
  const Vertex both[12] = {q[0], q[1], q[2], q[1], q[3], q[2], q[0], q[2], q[1], q[1], q[2], q[3]};
  for (const PostCase& c : kPostCases) {
    // Adds the first parameter and its value to the shader name, which tells apart rows with the
    // same shader, such as the three for "desaturate".
    SCOPED_TRACE(std::string(c.shader) + (c.params.empty() ? "" : std::string(" ") + c.params[0].name + " " +
                                                                     std::to_string(c.params[0].v[0])));
    auto* shader = static_cast<HWShader*>(ShaderManager::get()->findShader(c.shader));
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->hasPrograms(0));
    std::unique_ptr<Material> m(shader->createMaterial());
    // Rows may share a parameter list that holds more than one program uses, as the blurs do, so
    // names the program lacks are skipped.
    for (const Param& p : c.params)
      if (m->hasParam(p.name)) {
        EXPECT_TRUE(m->setFloatArray(m->getParamIndex(p.name), p.v, 4)) << p.name;
      }
    // Binds each known sampler the program has, whether or not the row's formula mentions it, so a
    // row needs no texture list of its own.
    for (const SamplerSource& s : kSamplerSources) {
      if (!m->hasParam(s.name)) continue;
      std::int32_t index = m->getParamIndex(s.name);
      EXPECT_TRUE(m->setWords(index, &textures[s.source].value, 1));
      EXPECT_TRUE(m->setSamplerState(index, c.sampler));
    }
    // There is no depth surface, so only the colour target is cleared. Camera and object constants
    // are left out as well: the quad is sent in clip space.
    RenderDevice::get()->beginScene(target, nullptr);
    RenderDevice::get()->clear(gpu::CLEAR_TARGET, kClear, 1.0f, 0);
    shader->applyMaterial(*m, 0);
    gfx::setVertexDeclaration(test.declaration());
    EXPECT_EQ(device.drawPrimitiveUP(gpu::PT_TRIANGLELIST, 4, both, sizeof(Vertex)), gpu::OK);
    RenderDevice::get()->endScene(0);
    int worst = 0;
    float worstHalf = 0;
    if (halfFloat) {
      std::vector<float> actual = test.readHalfFloats(target);
      ASSERT_EQ(actual.size(), kSize * kSize * 4);
      for (int y = 0; y < static_cast<int>(kSize); ++y)
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
          Color4 want = c.reference(kSources[0], kSources[1], x, y);
          // Four floats per pixel in the order r, g, b, a, matching what readHalfFloats returns.
          const float* got = &actual[(static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) * 4];
          for (float d : {got[0] - want.r, got[1] - want.g, got[2] - want.b, got[3] - want.a})
            worstHalf = std::max(worstHalf, std::fabs(d));
        }
      // The difference is scaled by 255 so that the same tolerance serves both formats.
      EXPECT_LE(worstHalf * 255, static_cast<float>(c.tolerance)) << "within " << c.tolerance << "/255";
    } else {
      Image actual = test.read();
      for (int y = 0; y < static_cast<int>(kSize); ++y)
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
          std::uint32_t got = actual.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
          // pack applies the clamp and rounding of the 8-bit target to the raw formula.
          std::uint32_t want = pack(c.reference(kSources[0], kSources[1], x, y));
          for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst,
                             std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)));
        }
      EXPECT_LE(worst, c.tolerance) << "within " << c.tolerance << "/255";
    }
  }
  // The textures are shared by all rows and released only after the last one.
  for (gpu::TextureHandle t : textures) device.release(t);
}

TEST_F(BuiltinShaderDrawTest, EachPostEffectDrawsItsFormula) {
  ShaderManager::get()->registerBuiltinShaders();
  drawPostCases(*this, rd().getBackBuffer(), false);
}

// Nothing clamps the results in a half-float target: sums above 1 stay.
TEST_F(BuiltinShaderDrawTest, EachPostEffectDrawsItsFormulaIntoAHalfFloatTarget) {
  ShaderManager::get()->registerBuiltinShaders();
  // The deleter calls destroy before delete. As a local, the target goes at the end of the test
  // body, before TearDown destroys the device.
  std::unique_ptr<rhw::RenderTarget, void (*)(rhw::RenderTarget*)> target(
      rhw::createRenderTarget(kSize, kSize, kHalfFloatTarget, 0, 0), [](rhw::RenderTarget* t) {
        t->destroy();
        delete t;
      });
  ASSERT_NE(target, nullptr);
  drawPostCases(*this, target.get(), true);
}

// At the screen centre the ray towards it has no direction: the samples all
// fall on the centre instead of making the pixel undefined.
TEST_F(BuiltinShaderDrawTest, TheRadialBlursKeepTheScreenCentre) {
  ShaderManager::get()->registerBuiltinShaders();
  // Linear samples of the 2 x 2 texture at its centre: the mean of its texels.
  Color4 mean{0, 0, 0, 0};
  // The expected colour is computed directly, since radialMean would divide by zero here. The
  // channel means are 207.5 for alpha, 143.5 for red, 191.5 for green and 143.5 for blue, each
  // halfway between two bytes; the tolerance of 1 accepts either.
  for (std::uint32_t t : kTexels) mean = mean + scale(unpack(t), 0.25f);
  const std::uint32_t colour = pack(mean);
  // Every pixel reads the screen centre.
  const Vertex q[4] = {{-1, 1, 0.5f, 1, 0, 0.5f, 0.5f}, {1, 1, 0.5f, 1, 0, 0.5f, 0.5f},
                       {-1, -1, 0.5f, 1, 0, 0.5f, 0.5f}, {1, -1, 0.5f, 1, 0, 0.5f, 0.5f}};
  const Vertex both[12] = {q[0], q[1], q[2], q[1], q[3], q[2], q[0], q[2], q[1], q[1], q[2], q[3]};
  for (const char* name : {"Radial_Blur", "RadialBlurFast_Blur"}) {
    SCOPED_TRACE(name);
    auto* shader = static_cast<HWShader*>(ShaderManager::get()->findShader(name));
    ASSERT_NE(shader, nullptr);
    std::unique_ptr<Material> m(shader->createMaterial());
    for (const Param& p : kRadialParams)
      if (m->hasParam(p.name)) {
        EXPECT_TRUE(m->setFloatArray(m->getParamIndex(p.name), p.v, 4));
      }
    std::int32_t index = m->getParamIndex("baseTexture");
    EXPECT_TRUE(m->setWords(index, &texture_.value, 1));
    // Linear filtering is what makes a sample at the centre the mean of all four texels; point
    // filtering would return just one of them.
    EXPECT_TRUE(m->setSamplerState(index, kLinearClamp));
    rd().beginScene(rd().getBackBuffer(), nullptr);
    rd().clear(gpu::CLEAR_TARGET, kClear, 1.0f, 0);
    shader->applyMaterial(*m, 0);
    gfx::setVertexDeclaration(declaration_);
    EXPECT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 4, both, sizeof(Vertex)), gpu::OK);
    rd().endScene(0);
    Image image = read();
    // All pixels have the same uv, so a single colour is expected across the whole image.
    int worst = 0;
    for (std::uint32_t p : image.pixels)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst,
                         std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(colour >> shift & 0xFF)));
    EXPECT_LE(worst, 1) << std::hex << image.pixels[0] << " want " << colour;
  }
}

TEST_F(BuiltinShaderDrawTest, ABrokenProgramIsReportedByFileAndLineAndDrawsNothing) {
  testing::ShaderBlobs blobs;
  blobs.program("ok.vs.glsl",
                "layout(location = VEL_POSITION) in vec4 position;\nvoid main() { velOutputPosition(position); }\n");
  // The undeclared name stands on the third line, and the log is expected to say 3. Whatever the
  // shader system puts in front of the source must therefore not shift the reported line.
  blobs.program("broken.ps.glsl", "// a colour\n\nvoid main() { velOutput(undeclaredColour); }\n");
  std::vector<std::uint8_t> blob = blobs.build(testing::ShaderBlobs::shader("Broken", "ok.vs.glsl", "broken.ps.glsl"));
  // Created before the registration, so that messages from compiling the program are captured.
  testing_output::LogCapture log("gfx");
  // Registration succeeds although the program does not compile; the error shows only in the log
  // and in hasPrograms.
  ASSERT_TRUE(ShaderManager::get()->registerShaderSpec("Broken", blob.data(), blob.size()));
  auto* shader = static_cast<HWShader*>(ShaderManager::get()->findShader("Broken"));
  ASSERT_NE(shader, nullptr) << "it stays registered";
  EXPECT_FALSE(shader->hasPrograms(0));
  EXPECT_NE(log.text().find("shaders/broken.ps.glsl:3: "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("undeclaredColour"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("(shader \"Broken\", pass 0)"), std::string::npos) << log.text();

  std::unique_ptr<Material> m(shader->createMaterial());
  rd().beginScene(rd().getBackBuffer(), nullptr);
  rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
  shader->applyMaterial(*m, 0);
  gfx::setVertexDeclaration(declaration_);
  // Covers the upper left half of the screen in a colour other than the clear colour, so anything
  // drawn would be noticed below.
  const Vertex tri[3] = {{-1, 1, 0.5f, 1, kVertexColor, 0, 0},
                         {1, 1, 0.5f, 1, kVertexColor, 0, 0},
                         {-1, -1, 0.5f, 1, kVertexColor, 0, 0}};
  // The return value is left unchecked: the test asks only that no pixel changes.
  device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, tri, sizeof(Vertex));
  rd().endScene(0);
  Image frame = read();
  EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](std::uint32_t p) { return p == kClear; }));
  // The manager is destroyed while the blob it was given still exists; TearDown would come too
  // late, after this function's locals are gone. TearDown then calls destroy a second time, with
  // no manager left.
  ShaderManager::destroy();  // before the blob goes
}

}  // namespace
}  // namespace gfx
