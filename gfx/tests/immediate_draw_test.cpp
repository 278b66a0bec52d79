/*
 * Draws with the HUD, line, polygon and screen-quad renderers and compares pixels of the back
 * buffer with colours worked out in the test. Each test draws between begin(), which binds and
 * clears the targets, and end(), which closes the scene and returns the pixels. The device, the
 * shaders and the renderers are started in that order and stopped in reverse, since each builds on
 * the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using system::RenderDevice;

constexpr std::uint32_t kSize = 16;
constexpr std::uint32_t kClear = 0xFF204060;
// Point filtering, clamped: each quarter of a 2 x 2 texture shows one texel.
constexpr std::uint32_t kPointClamp = 1 | 1u << 8 | 1u << 11 | 2u << 17 | 2u << 20;
// With this as the transform, vertex positions are already clip-space positions.
const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct Color4 {
  float r, g, b, a;
};
// The shift binds tighter than the mask, so each byte is moved down first. 0xFFC08040 gives r
// 192/255, g 128/255, b 64/255 and a 1.
Color4 unpack(std::uint32_t argb) {
  return {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}
// Clamps before rounding, so a channel above 1 becomes 255 and cannot spill into its neighbour.
std::uint32_t pack(Color4 c) {
  auto q = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}
// Compares byte by byte, because a difference of the whole words would mislead: 0x00FF and 0x0100
// are one apart as numbers but 255 apart in the lowest channel.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// The renderers as the game starts them, on llvmpipe through SDL's offscreen driver.
class ImmediateDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only returns from that helper; the macro also ends SetUp(),
    // so later steps do not run without a device.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("immediate test", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(true));
  }

  void TearDown() override {
    // The material goes before the shaders it was made from. It is null in tests that made none,
    // and deleting null does nothing.
    delete material_;
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }
  gpu::Device& device() { return *rd().device; }

  void begin() {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    // Depth starts at 1, the farthest value, so the first geometry drawn at any pixel passes the
    // depth test.
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
  }
  Image end() {
    rd().endScene(0);
    // Read after the scene has ended and before presenting, because a back buffer need not keep
    // its contents once presented.
    Image image = read();
    rd().present();
    return image;
  }

  Image read() { return gfx::testing::readBackBuffer(kSize, kSize); }

  // A material of "PolyRenderer" drawing clip-space vertices, depth tested and written.
  Material* clipSpaceMaterial(const tex::Texture* texture) {
    // The fixture keeps the material and TearDown() deletes it, so a test calls this once and does
    // not delete the result. Without a texture the white one is used, which leaves the vertex
    // colour unchanged.
    material_ = ShaderManager::get()->findShader("PolyRenderer")->createMaterial();
    material_->setMatrixArray(material_->getParamIndex("Transform"), &kIdentity, 1);
    material_->setTextureByName("polyTexture", texture ? texture : tex::DefaultTextures::get()->white);
    material_->setPassState(0, Material::kCullWord, 0);
    material_->setPassState(0, Material::kDepthWord, 0x103);
    return material_;
  }

  Material* material_ = nullptr;
};

TEST_F(ImmediateDrawTest, AHudQuadShowsTextureTimesColourTimesMulPlusAdd) {
  // One texel per quarter of the target, the second half transparent to show the blend.
  const std::uint32_t texels[4] = {0xFFFF8000, 0x80FFFFFF, 0xFF4080FF, 0xFFFFFFFF};
  tex::Texture* coded = tex::DefaultTextures::get()->registry.createTexture(2, 2, texels, "coded");
  ASSERT_NE(coded, nullptr);
  constexpr std::uint32_t kColor = 0xFFC08040;
  const float mul[4] = {1.0f, 0.5f, 1.0f, 1.0f}, add[4] = {0.125f, 0.25f, 0.0f, 0.0f};
  FastHUDRenderer& hud = *FastHUDRenderer::get();
  Material* m = hud.getMaterial();
  // Linear filtering would mix neighbouring texels and leave no quarter in a single colour.
  ASSERT_TRUE(m->setSamplerState(m->getParamIndex("polyTexture"), kPointClamp));
  const HudInputVertex quad[4] = {{0, 0, 0, 0}, {kSize, 0, 1, 0}, {kSize, kSize, 1, 1}, {0, kSize, 0, 1}};
  begin();
  hud.pushColor(mul, add);
  hud.drawTriangles(quad, 4, kColor, coded, 0, kPolyFan);
  // Popped before the flush, so the triangles must use the colour that was pushed when they were
  // drawn.
  hud.popColor();
  EXPECT_EQ(hud.flush(), gpu::OK);
  Image image = end();

  Color4 vertex = unpack(kColor), dest = unpack(kClear);
  for (int t = 0; t < 4; ++t) {
    Color4 texel = unpack(texels[t]);
    // For texel 0, red is 1 * 192/255 + 0.125, or 224 of 255, green is 128/255 * 128/255 * 0.5 +
    // 0.25, or 96, and blue is 0. Alpha is 1, so blending keeps it: 0xFFE06000.
    Color4 src{texel.r * vertex.r * mul[0] + add[0], texel.g * vertex.g * mul[1] + add[1],
               texel.b * vertex.b * mul[2] + add[2], texel.a * vertex.a * mul[3] + add[3]};
    src = {std::min(src.r, 1.0f), std::min(src.g, 1.0f), std::min(src.b, 1.0f), std::min(src.a, 1.0f)};
    // Source alpha weights all four channels, alpha included. Texel 1 has alpha 128/255, about
    // 0.5, so its result alpha is about 0.25 + 0.5 = 0.75 over the opaque clear colour.
    float a = src.a;
    Color4 blended{src.r * a + dest.r * (1 - a), src.g * a + dest.g * (1 - a), src.b * a + dest.b * (1 - a),
                   src.a * a + dest.a * (1 - a)};
    std::uint32_t expected = pack(blended);
    // The middle of the texel's quarter, away from its edges: texel 3 is read at 12, 12.
    std::uint32_t x = (t % 2) * 8 + 4, y = (t / 2) * 8 + 4;
    EXPECT_TRUE(near(image.at(x, y), expected, 3))
        << "texel " << t << ": " << std::hex << image.at(x, y) << " against " << expected;
  }
  EXPECT_TRUE(tex::DefaultTextures::get()->destroyTexture(coded));
}

TEST_F(ImmediateDrawTest, ALineWithoutNoDepthHidesBehindNearerGeometryAndWritesDepth) {
  constexpr std::uint32_t kNear = 0xFF00FF00, kLine = 0xFFFF0000, kFar = 0xFF0000FF;
  // Row 8's centres, across the whole target.
  const float row = 1 - 17.0f / kSize;
  // Row 8's centre is 8.5 rows down, and 1 - 2 * 8.5 / 16 = -0.0625. The line's depth of 0.5 lies
  // between the two quads' 0.25 and 0.75.
  const LineVertex line[2] = {{-1, row, 0.5f, kLine}, {1, row, 0.5f, kLine}};
  auto quad = [](float left, float right, float z, std::uint32_t color) {
    return std::array<PolyVertex, 4>{PolyVertex{left, 1, z, color, 0, 0}, PolyVertex{right, 1, z, color, 0, 0},
                                     PolyVertex{right, -1, z, color, 0, 0}, PolyVertex{left, -1, z, color, 0, 0}};
  };
  Material* m = clipSpaceMaterial(nullptr);
  struct Case {
    bool noDepth;
    std::uint32_t left;  // on the line, over the nearer quad
    // With depth, the near quad hides the line on the left, and the line's written 0.5 rejects the
    // far quad on the right. With noDepth the line covers the near quad, and the far quad then
    // covers the line.
    std::uint32_t right;  // on the line, where a farther quad comes after
  } cases[] = {{false, kNear, kLine}, {true, kLine, kFar}};
  for (const Case& c : cases) {
    begin();
    auto nearQuad = quad(-1, 0, 0.25f, kNear);
    // The order matters: the near quad must have written depth before the line is tested, and the
    // far quad must come after to show whether the line wrote any.
    PolyRenderer::get()->drawWithMaterial(nearQuad.data(), 4, kPolyFan, m);
    LineRenderer::get()->draw(line, 2, kLineList, kIdentity, c.noDepth);
    auto farQuad = quad(0, 1, 0.75f, kFar);
    PolyRenderer::get()->drawWithMaterial(farQuad.data(), 4, kPolyFan, m);
    Image image = end();
    EXPECT_EQ(image.at(3, 8), c.left) << "noDepth " << c.noDepth;
    EXPECT_EQ(image.at(12, 8), c.right) << "noDepth " << c.noDepth;
    // Row 3 is off the line, which confirms that both quads were drawn at all.
    EXPECT_EQ(image.at(3, 3), kNear);
    EXPECT_EQ(image.at(12, 3), kFar);
  }
}

TEST_F(ImmediateDrawTest, TheScreenQuadCopiesATextureTexelForTexel) {
  std::uint32_t texels[kSize * kSize];
  // Red holds the column and green the row, at most 15 * 16 = 240, so no two texels are alike and
  // a shifted or flipped copy is noticed.
  for (std::uint32_t y = 0; y < kSize; ++y)
    for (std::uint32_t x = 0; x < kSize; ++x)
      texels[y * kSize + x] = 0xFF000000 | (x * 16) << 16 | (y * 16) << 8 | ((x * 7 + y * 3) & 0xFF);
  tex::Texture* coded = tex::DefaultTextures::get()->registry.createTexture(kSize, kSize, texels, "coded");
  ASSERT_NE(coded, nullptr);
  Material* m = clipSpaceMaterial(coded);
  begin();
  // The full target and the full texture have the same size, so each pixel centre falls on a texel
  // centre. With a white colour the result must match exactly, without a tolerance.
  EXPECT_EQ(drawScreenQuad(m, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1), gpu::OK);
  Image image = end();
  for (std::uint32_t y = 0; y < kSize; ++y)
    for (std::uint32_t x = 0; x < kSize; ++x)
      EXPECT_EQ(image.at(x, y), texels[y * kSize + x]) << x << ", " << y;
  EXPECT_TRUE(tex::DefaultTextures::get()->destroyTexture(coded));
}

}  // namespace
}  // namespace gfx
