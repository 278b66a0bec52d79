/*
 * Checks the HUD batch by drawing into a recording device and reading back the calls, vertices,
 * constants and render states it kept. Input vertices gather in the batch until an explicit flush,
 * a change of texture or colours, a transform push or the size limit sends them out. Tests
 * therefore read pendingVertices() for what still waits, and drawn() once a flush has happened.
 * The renderers are singletons that the fixture builds anew for each test, so stacks and bounds do
 * not carry over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/font/font_renderers.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

constexpr float kWidth = 64, kHeight = 48;  // the fake's back buffer
constexpr HudTransform kIdentity{0, 0, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

// The offset sits in the last row, so a point multiplies from the left: (px, py, 1) gives (px + x,
// py + y). The four leading numbers can stay zero because the renderer works out p0 and p1 itself.
HudTransform translation(float x, float y) { return {0, 0, 0, 0, {1, 0, 0, 0, 1, 0, x, y, 1}}; }
HudTransform scale(float s) { return {0, 0, 0, 0, {s, 0, 0, 0, s, 0, 0, 0, 1}}; }

// The batch over the recording fake with the built-in shaders and the default textures.
class FastHudRendererTest : public testing::RecordingRenderDeviceTest {
 protected:
  // The batch's init() comes after the shaders are registered because its material uses one of
  // them. The call log is cleared last, so that each test counts from nothing.
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(ShaderManager::create());
    ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_TRUE(tex::DefaultTextures::create());
    ASSERT_TRUE(PolyRenderer::create());
    ASSERT_TRUE(FastHUDRenderer::create());
    ASSERT_TRUE(hud().init());
    fake().clearCalls();
  }
  void TearDown() override {
    FastHUDRenderer::destroy();
    PolyRenderer::destroy();
    tex::DefaultTextures::destroy();
    system::shutdownRenderCore();
    ShaderManager::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  FastHUDRenderer& hud() { return *FastHUDRenderer::get(); }

  // Matches by prefix, so every variant of drawPrimitive counts, and covers the time since the
  // last clearCalls().
  std::vector<std::string> draws() const {
    std::vector<std::string> found;
    for (const std::string& call :
         static_cast<gpu::RecordingDevice*>(system::RenderDevice::get()->device)->calls())
      if (call.rfind("drawPrimitive", 0) == 0) found.push_back(call);
    return found;
  }
  // Holds the vertices of the latest draw only, so a test with several flushes has to call it
  // after each one it wants to check.
  std::vector<PolyVertex> drawn() {
    const std::vector<std::uint8_t>& bytes = fake().lastVertices();
    std::vector<PolyVertex> v(bytes.size() / sizeof(PolyVertex));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(PolyVertex));
    return v;
  }

  // count list vertices at (i, 2i), pixels.
  static std::vector<HudInputVertex> points(std::uint32_t count) {
    std::vector<HudInputVertex> v(count);
    for (std::uint32_t i = 0; i < count; ++i) v[i] = {float(i), float(2 * i), 0.5f, 0.25f};
    return v;
  }
  void list(std::uint32_t count, const tex::Texture* texture = nullptr) {
    std::vector<HudInputVertex> v = points(count);
    hud().drawTriangles(v.data(), count, 0xFF00FF00, texture, 0.5f, kPolyList);
  }
};

TEST_F(FastHudRendererTest, AListOf300GoesInRunsIntoOneDraw) {
  std::vector<HudInputVertex> v = points(300);
  hud().drawTriangles(v.data(), 300, 0x80FF0000, nullptr, 0.25f, kPolyList);
  EXPECT_EQ(hud().pendingVertices(), 300u);
  EXPECT_TRUE(draws().empty());
  EXPECT_EQ(hud().flush(), gpu::OK);
  ASSERT_EQ(draws(), std::vector<std::string>{"drawPrimitiveRing(4, 100, 24)"});
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 300u);
  for (std::uint32_t i = 0; i < 300; ++i) {
    EXPECT_EQ(out[i].x, float(i));
    EXPECT_EQ(out[i].y, float(2 * i)) << "pixels go in untransformed";
    EXPECT_EQ(out[i].z, 0.25f);
    EXPECT_EQ(out[i].color, 0x80FF0000u);
    EXPECT_EQ(out[i].u, 0.5f);
  }
  EXPECT_EQ(hud().pendingVertices(), 0u);
}

// A batch stays below 1024 vertices: 1000 + 23 = 1023 still waits, while 1000 + 24 would reach
// 1024, so the 1000 are drawn first and the 24 begin a new batch.
TEST_F(FastHudRendererTest, TheBatchFlushesBeforeItWouldReach1024) {
  struct Case {
    std::uint32_t added;
    bool flushes;
  } cases[] = {{23, false}, {24, true}};
  for (const Case& c : cases) {
    list(1000);
    fake().clearCalls();
    list(c.added);
    EXPECT_EQ(draws().size(), c.flushes ? 1u : 0u) << c.added;
    EXPECT_EQ(hud().pendingVertices(), c.flushes ? c.added : 1000 + c.added);
    hud().flush();
  }
}

// A fan of n corners becomes n - 2 triangles sharing corner 0, so the quad gives (0, 1, 2) and (0,
// 2, 3). Two corners make no triangle, yet their positions still count towards the bounds.
TEST_F(FastHudRendererTest, FansBecomeListsAndShortOnesOnlyGrowTheBounds) {
  const HudInputVertex quad[4] = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 5, 1, 1}, {0, 5, 0, 1}};
  hud().drawTriangles(quad, 4, 0xFFFFFFFF, nullptr, 0, kPolyFan);
  EXPECT_EQ(hud().pendingVertices(), 6u);
  hud().flush();
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 6u);
  const float xs[6] = {0, 10, 10, 0, 10, 0}, ys[6] = {0, 0, 5, 0, 5, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i].x, xs[i]) << i;
    EXPECT_EQ(out[i].y, ys[i]) << i;
  }
  // The quad reached y = 0, so without this reset the minimum y would stay 0 instead of becoming
  // the pair's 7.
  hud().resetBounds();
  const HudInputVertex pair[2] = {{-3, 7, 0, 0}, {20, 40, 0, 0}};
  hud().drawTriangles(pair, 2, 0xFFFFFFFF, nullptr, 0, kPolyFan);
  EXPECT_EQ(hud().pendingVertices(), 0u);
  const float* b = hud().getBounds();
  EXPECT_EQ(b[0], -3);
  EXPECT_EQ(b[1], 7);
  EXPECT_EQ(b[2], 20);
  EXPECT_EQ(b[3], 40);
}

// 298 triangles make 894 vertices, which fit in one batch. Each corner's x is its own number, so
// the loop can see that triangle t is (0, t + 1, t + 2) and that no piece loses corner 0 or the
// triangle across a join.
TEST_F(FastHudRendererTest, ALongFanGivesTheSameTrianglesInPieces) {
  std::vector<HudInputVertex> fan(300);
  for (std::uint32_t i = 0; i < 300; ++i) fan[i] = {float(i), 1, 0, 0};
  hud().drawTriangles(fan.data(), 300, 0xFFFFFFFF, nullptr, 0, kPolyFan);
  EXPECT_EQ(hud().pendingVertices(), 894u);
  hud().flush();
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 894u);
  for (std::uint32_t t = 0; t < 298; ++t) {
    EXPECT_EQ(out[3 * t].x, 0) << t;
    EXPECT_EQ(out[3 * t + 1].x, float(t + 1)) << t;
    EXPECT_EQ(out[3 * t + 2].x, float(t + 2)) << t;
  }
}

TEST_F(FastHudRendererTest, TextureAndColourChangesSplitTheBatchAndAnEmptyFlushDrawsNothing) {
  EXPECT_EQ(hud().flush(), gpu::OK);
  EXPECT_TRUE(draws().empty());
  list(3);
  list(3);
  EXPECT_EQ(hud().pendingVertices(), 6u) << "the same texture and colours share a batch";
  const float mul[4] = {1, 1, 1, 0.5f}, add[4] = {0, 0, 0, 0};
  hud().pushColor(mul, add);
  EXPECT_TRUE(draws().empty()) << "a colour push does not flush by itself";
  // The six waiting vertices were added under the old colours, so they are drawn before these
  // three go in under the new ones.
  list(3);
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_EQ(hud().pendingVertices(), 3u);
  list(3, tex::DefaultTextures::get()->black);
  EXPECT_EQ(draws().size(), 2u);
  hud().popColor();
  hud().flush();
  EXPECT_EQ(draws().size(), 3u);
}

// The later push scales the earlier offset, so order matters: channel 0 gets mul 0.5 * 2 = 1 and
// add 0.1 * 2 + 0 = 0.2, where the reverse order would add 0.1.
TEST_F(FastHudRendererTest, ColourTransformsComposeAndReachTheShader) {
  const float mul1[4] = {0.5f, 1, 2, 1}, add1[4] = {0.1f, 0.2f, 0, 0};
  const float mul2[4] = {2, 0.5f, 1, 0.25f}, add2[4] = {0, 0.3f, 0.4f, 0.5f};
  hud().pushColor(mul1, add1);
  hud().pushColor(mul2, add2);
  ASSERT_EQ(hud().colorDepth(), 3u);
  const HudColorTransform& top = hud().topColor();
  for (int i = 0; i < 4; ++i) {
    // c·M1 + A1, then ·M2 + A2.
    EXPECT_FLOAT_EQ(top.mul[i], mul1[i] * mul2[i]) << i;
    EXPECT_FLOAT_EQ(top.add[i], add1[i] * mul2[i] + add2[i]) << i;
  }
  list(3);
  hud().flush();
  // A flat array with four floats to a register, so register 36 begins at float 144.
  const float* vc = fake().vertexConstantsF();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(vc[36 * 4 + i], top.mul[i]) << "MulColor " << i;
    EXPECT_FLOAT_EQ(vc[37 * 4 + i], top.add[i]) << "AddColor " << i;
  }
  // Pixels to clip space, y downwards.
  EXPECT_FLOAT_EQ(vc[32 * 4 + 0], 2 / kWidth);
  // The second diagonal entry of the matrix at register 32; its minus sign turns y over, because
  // pixel rows count downwards and clip space counts upwards.
  EXPECT_FLOAT_EQ(vc[32 * 4 + 5], -2 / kHeight);
  hud().popColor();
  hud().popColor();
  // The depth goes 3, 2, 1, and this pop finds only the base entry.
  hud().popColor();
  EXPECT_EQ(hud().colorDepth(), 1u) << "the base entry stays";
}

// With only the base on the stack, (0.5, 0.5) goes straight to (32, 24) on the 64 by 48 buffer and
// the scale of 0.5 has no effect. After a push the base takes part as well.
TEST_F(FastHudRendererTest, NormalisedPointsIgnoreTheBaseTransformAlone) {
  const HudInputVertex tri[3] = {{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  hud().setTransform(scale(0.5f));
  hud().drawTrianglesNormalized(tri, 3, 0xFFFFFFFF, nullptr, 0, kPolyList);
  hud().flush();
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].x, 0.5f * kWidth);
  EXPECT_EQ(out[0].y, 0.5f * kHeight);

  hud().pushTransform(translation(0.25f, 0));
  EXPECT_EQ(hud().transformDepth(), 2u);
  hud().drawTrianglesNormalized(tri, 3, 0xFFFFFFFF, nullptr, 0, kPolyList);
  hud().flush();
  out = drawn();
  ASSERT_EQ(out.size(), 3u);
  // The pushed translation maps first, then the base's scale.
  EXPECT_FLOAT_EQ(out[0].x, (0.5f + 0.25f) * 0.5f * kWidth);
  EXPECT_FLOAT_EQ(out[0].y, 0.25f * kHeight);
  // p0 and p1 are where the composed transform takes (0, 0) and (1, 1): in x, (0 + 0.25) * 0.5 =
  // 0.125 and (1 + 0.25) * 0.5 = 0.625.
  const HudTransform& t = hud().getTransform();
  EXPECT_FLOAT_EQ(t.p0x, 0.125f);
  EXPECT_FLOAT_EQ(t.p0y, 0);
  EXPECT_FLOAT_EQ(t.p1x, 0.625f);
  EXPECT_FLOAT_EQ(t.p1y, 0.5f);
}

TEST_F(FastHudRendererTest, TransformOperationsFlushAndTheStackHolds64) {
  list(3);
  hud().pushTransform(kIdentity);
  EXPECT_EQ(draws().size(), 1u) << "a push flushes";
  // The base, the identity and these 62 fill the 64 places; each moves by 1, so p0x counts the
  // translations.
  for (int i = 0; i < 62; ++i) hud().pushTransform(translation(1, 0));
  ASSERT_EQ(hud().transformDepth(), 64u);
  EXPECT_FLOAT_EQ(hud().getTransform().p0x, 62);
  hud().pushTransform(translation(100, 0));
  EXPECT_EQ(hud().transformDepth(), 64u);
  EXPECT_FLOAT_EQ(hud().getTransform().p0x, 62) << "the 65th push is ignored";
  // An ignored push leaves nothing to undo, so this pop takes off an entry that was really stored.
  hud().popTransform();
  EXPECT_EQ(hud().transformDepth(), 63u);
  EXPECT_FLOAT_EQ(hud().getTransform().p0x, 61) << "the pop removes the 64th";
}

// Depth is kept per vertex, so draws at different depths share a batch and out[3] is the first
// vertex of the second draw. The bounds are the union of both triangles.
TEST_F(FastHudRendererTest, NegativeDepthBecomesZeroAndBoundsFollowTheDraws) {
  const HudInputVertex tri[3] = {{5, 6, 0, 0}, {-2, 9, 0, 0}, {7, 1, 0, 0}};
  hud().drawTriangles(tri, 3, 0xFFFFFFFF, nullptr, -4, kPolyList);
  const HudInputVertex more[3] = {{30, 2, 0, 0}, {3, 3, 0, 0}, {4, 4, 0, 0}};
  hud().drawTriangles(more, 3, 0xFFFFFFFF, nullptr, 2, kPolyList);
  const float* b = hud().getBounds();
  EXPECT_EQ(b[0], -2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 30);
  EXPECT_EQ(b[3], 9);
  hud().flush();
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].z, 0);
  EXPECT_EQ(out[3].z, 2);
  hud().resetBounds();
  // A reset leaves the minimum above the maximum, an empty box.
  EXPECT_GT(hud().getBounds()[0], hud().getBounds()[2]);
}

TEST_F(FastHudRendererTest, TheMaterialBlendsAlphaTestsAndSkipsTheDepthTest) {
  Material* m = hud().getMaterial();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getShader(), ShaderManager::get()->findShader("FastHUDRenderer"));
  list(3);
  hud().flush();
  EXPECT_EQ(fake().renderState(gpu::RS_ZENABLE), 0u);
  EXPECT_EQ(fake().renderState(gpu::RS_CULLMODE), std::uint32_t{gpu::CULL_NONE});
  EXPECT_EQ(fake().renderState(gpu::RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(fake().renderState(gpu::RS_SRCBLEND), std::uint32_t{gpu::BLEND_SRCALPHA});
  EXPECT_EQ(fake().renderState(gpu::RS_DESTBLEND), std::uint32_t{gpu::BLEND_INVSRCALPHA});
  EXPECT_EQ(fake().renderState(gpu::RS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(fake().renderState(gpu::RS_ALPHAFUNC), std::uint32_t{gpu::CMP_GREATER});
}

// The default font renderer: each glyph a four-corner fan into the batch.
TEST_F(FastHudRendererTest, AGlyphGoesToTheBatchAsAFan) {
  font3::GlyphRun run;
  run.corners[0] = {2, 3, 0.25f, 0.5f};
  run.corners[1] = {14, 3, 0.75f, 0.5f};
  run.corners[2] = {14, 31, 0.75f, 1};
  run.corners[3] = {2, 31, 0.25f, 1};
  run.cornerCount = 4;
  run.colour = 0xFF102030;
  font3::defaultFontRenderer()->render(run);
  EXPECT_EQ(hud().pendingVertices(), 6u);
  hud().flush();
  std::vector<PolyVertex> out = drawn();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1].x, 14);
  EXPECT_EQ(out[1].u, 0.75f);
  EXPECT_EQ(out[2].y, 31);
  EXPECT_EQ(out[0].z, 0);
  EXPECT_EQ(out[0].color, 0xFF102030u);
}

}  // namespace
}  // namespace gfx
