/*
 * Draws small triangle and line batches through the PolyRenderer and LineRenderer singletons on a
 * recording fake device, then checks what the fake logged: the draw calls, the shader constants,
 * the depth states and the count of live resources. The fixture starts the shader manager, the
 * render core and the two renderers in that order and stops them in reverse. Both table-driven
 * tests clear the log before each draw, so a row sees only its own calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/recording_render_device.h"
#include "math/types/matrix44.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

// The renderers over the recording fake, with the built-in shaders registered.
class ImmediateRendererTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(ShaderManager::create());
    ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(system::initRenderCore());
    ASSERT_TRUE(PolyRenderer::create());
    ASSERT_TRUE(LineRenderer::create());
    // Whatever setup made the fake log is dropped here, so a test starts from an empty list.
    fake().clearCalls();
  }
  void TearDown() override {
    LineRenderer::destroy();
    PolyRenderer::destroy();
    system::shutdownRenderCore();
    ShaderManager::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  // Filters the log down to entries that start with "drawPrimitive"; rfind with position 0 can
  // match only at the start. The cast relies on the fixture's device being the recording one.
  std::vector<std::string> draws() const {
    std::vector<std::string> found;
    for (const std::string& call :
         static_cast<gpu::RecordingDevice*>(system::RenderDevice::get()->device)->calls())
      if (call.rfind("drawPrimitive", 0) == 0) found.push_back(call);
    return found;
  }
};

TEST_F(ImmediateRendererTest, TrianglesDrawWholePrimitivesAndShortStripsNone) {
  // Seven list vertices give 7 / 3 = 2 triangles, five strip vertices 5 - 2 = 3 and four fan
  // vertices 4 - 2 = 2; that count is the second number of the expected call, and 24 is the size
  // of a vertex in bytes. The last row has enough vertices for two triangles, so only its kind of
  // 7 can be what stops the draw.
  struct Case {
    std::uint32_t count, kind;
    const char* draw;  // null: nothing drawn
  } cases[] = {
      {7, kPolyList, "drawPrimitiveRing(4, 2, 24)"},  {2, kPolyFan, nullptr},
      {2, kPolyStrip, nullptr},                       {5, kPolyStrip, "drawPrimitiveRing(5, 3, 24)"},
      {4, kPolyFan, "drawPrimitiveRing(6, 2, 24)"},   {0, kPolyFan, nullptr},
      {6, 7, nullptr},
  };
  std::vector<PolyVertex> vertices(8, PolyVertex{1, 2, 3, 0xFF00FF00, 0, 1});
  for (const Case& c : cases) {
    fake().clearCalls();
    // Drawing nothing still returns OK, so only the log tells a skipped batch from a drawn one.
    EXPECT_EQ(PolyRenderer::get()->drawWithMaterial(vertices.data(), c.count, c.kind, nullptr), gpu::OK);
    std::vector<std::string> d = draws();
    if (c.draw) {
      ASSERT_EQ(d.size(), 1u) << c.count << " of kind " << c.kind;
      EXPECT_EQ(d[0], c.draw);
    } else {
      EXPECT_TRUE(d.empty()) << c.count << " of kind " << c.kind;
    }
  }
}

TEST_F(ImmediateRendererTest, LinesDrawWholeLinesAndAStripOfOneNone) {
  // Five list vertices give 5 / 2 = 2 lines with one vertex left over, and three strip vertices
  // give 3 - 1 = 2. The last row's four vertices would do for either kind, so its kind of 2 is
  // what draws nothing.
  struct Case {
    std::uint32_t count, kind;
    const char* draw;
  } cases[] = {
      {5, kLineList, "drawPrimitiveRing(2, 2, 16)"},
      {1, kLineStrip, nullptr},
      {3, kLineStrip, "drawPrimitiveRing(3, 2, 16)"},
      {4, 2, nullptr},
  };
  std::vector<LineVertex> vertices(6, LineVertex{0, 0, 0, 0xFFFFFFFF});
  math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  for (const Case& c : cases) {
    fake().clearCalls();
    EXPECT_EQ(LineRenderer::get()->draw(vertices.data(), c.count, c.kind, identity, false), gpu::OK);
    std::vector<std::string> d = draws();
    if (c.draw) {
      ASSERT_EQ(d.size(), 1u) << c.count << " of kind " << c.kind;
      EXPECT_EQ(d[0], c.draw);
    } else {
      EXPECT_TRUE(d.empty()) << c.count << " of kind " << c.kind;
    }
  }
}

TEST_F(ImmediateRendererTest, ANullMaterialDrawsWithTheDefaultOfPolyRenderer) {
  Material* m = PolyRenderer::get()->getDefaultMaterial();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getShader(), ShaderManager::get()->findShader("PolyRenderer"));
  // Scales x and y by 2. The 2 in the first element is the mark looked for after the draw, at
  // float 32 * 4 = 128, with four floats to a register.
  float red[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(m->setFloatArray(m->getParamIndex("Transform"), red, 16));
  PolyVertex tri[3] = {};
  ASSERT_EQ(PolyRenderer::get()->drawWithMaterial(tri, 3, kPolyList, nullptr), gpu::OK);
  // "Transform" sits at vertex register 32.
  EXPECT_EQ(fake().vertexConstantsF()[32 * 4], 2.0f);
}

TEST_F(ImmediateRendererTest, LineDepthFollowsNoDepth) {
  LineVertex line[2] = {{0, 0, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}};
  math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  LineRenderer::get()->draw(line, 2, kLineList, identity, false);
  EXPECT_EQ(fake().renderState(gpu::RS_ZENABLE), 1u);
  EXPECT_EQ(fake().renderState(gpu::RS_ZFUNC), std::uint32_t{gpu::CMP_LESSEQUAL});
  EXPECT_EQ(fake().renderState(gpu::RS_ZWRITEENABLE), 1u);
  EXPECT_EQ(fake().renderState(gpu::RS_CULLMODE), std::uint32_t{gpu::CULL_NONE});
  // The same line again on the same device: the renderer has to turn the depth test off itself,
  // since the draw before left it on.
  LineRenderer::get()->draw(line, 2, kLineList, identity, true);
  EXPECT_EQ(fake().renderState(gpu::RS_ZENABLE), 0u);
}

TEST_F(ImmediateRendererTest, RingsGoWithTheRenderers) {
  // TearDown destroys both renderers again, so a second destroy has to do nothing. The shader
  // manager and render core are still running when the count is compared.
  LineRenderer::destroy();
  PolyRenderer::destroy();
  EXPECT_EQ(fake().liveResources(), live_);
}

}  // namespace
}  // namespace gfx
