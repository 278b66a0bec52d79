/*
 * Runs morphed geometry over the recording device and checks both the floats that updateMorph
 * writes and the calls that render issues. A test first changes the source quad, then loads it
 * into the mesh image, and from there works on the loaded entity; only the loaded weights are
 * changed after that. The output stream has to be filled by an update before anything draws, and a
 * lost device empties it again. The malformed cases reuse the same fixture and spoil the quad
 * before loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/image/create_context.h"
#include "datacompile/type/layout.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/geo/device_slot.h"
#include "gfx/scene/camera.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/morph_fixture.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

using testing::MorphedQuad;

class MorphedGeometryTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(tables.create());
    ASSERT_TRUE(system::initRenderCore());
  }
  // The order is the reverse of setup: the mesh gives up its buffers while the render core and the
  // device still exist, and the base class destroys the device last.
  void TearDown() override {
    mesh.unload();
    system::shutdownRenderCore();
    RecordingRenderDeviceTest::TearDown();
  }

  // Returns the stream bindings and draws of a single render. The log is cleared first so that
  // calls from loading or updating don't count, and other calls are left out so that tests don't
  // depend on them.
  std::vector<std::string> drawCalls(RenderEntity& e) {
    fake().clearCalls();
    e.render(nullptr, camera);
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("draw", 0) == 0 || c.rfind("setStreamSource(", 0) == 0) out.push_back(c);
    return out;
  }
  // The morphed stream as floats.
  std::vector<float> output(win32::RenderMorphedGeometry& e) {
    void* data = nullptr;
    auto buffer = geo::slotHandle<platform::gpu::BufferHandle>(e.outputBuffer);
    EXPECT_EQ(fake().lock(buffer, 0, 0, &data, platform::gpu::LOCK_READONLY), platform::gpu::OK);
    const auto* f = static_cast<const float*>(data);
    // The stride is in bytes, so dividing by 4 gives floats: 4 vertices of 48 bytes make 48
    // floats. They are copied out before the unlock, after which the pointer must not be used.
    std::vector<float> out(f, f + e.vertexCount * e.outputStride / 4);
    fake().unlock(buffer);
    return out;
  }

  testing::DataTables tables;
  testing::MeshImages mesh;
  MorphedQuad quad{0xFFFF0000};
  Camera camera;
};

TEST_F(MorphedGeometryTest, AllWeightsZeroGiveTheBaseWithNormalsRenormalised) {
  quad.morph.kind = geo::kMorphPositionsNormalsFrame;
  // Base normals of length 3 must come out with length 1, which shows that normalising happens
  // even when no target has weight.
  for (auto& n : quad.vectors[2]) n = MorphedQuad::vec(0, 0, 3);
  ASSERT_TRUE(quad.load(mesh));
  win32::RenderMorphedGeometry& m = *quad.loaded;
  ASSERT_TRUE(m.isDrawable());
  m.updateMorph();
  EXPECT_EQ(m.outputStride, 48u);
  std::vector<float> out = output(m);
  ASSERT_EQ(out.size(), 48u);
  // One vertex is twelve floats: position, normal, tangent, binormal. That gives the stride of 48
  // bytes, and puts the fourth vertex, corner (0, -1), at float 36.
  const float first[12] = {-1, 1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], first[i]) << i;
  EXPECT_FLOAT_EQ(out[36 + 0], 0.0f);
  EXPECT_FLOAT_EQ(out[36 + 1], -1.0f);
}

TEST_F(MorphedGeometryTest, TargetsAddTheirWeightedOffsetsInOrder) {
  quad.morph.kind = geo::kMorphPositionsNormals;
  ASSERT_TRUE(quad.load(mesh));
  win32::RenderMorphedGeometry& m = *quad.loaded;
  m.weights[0] = 0.5f;
  m.weights[1] = 1.0f;
  m.updateMorph();
  std::vector<float> out = output(m);
  ASSERT_EQ(out.size(), 24u);
  // For the first corner (-1, 1), x is -1 + 0.5 * 1 = -0.5 from target 0, and y is 1 + 1.0 * 0.5 =
  // 1.5 from target 1.
  EXPECT_FLOAT_EQ(out[0], -0.5f);
  EXPECT_FLOAT_EQ(out[1], 1.5f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  // (0, 0, 1) + 0.5 (0, -1, 1): normalised.
  EXPECT_FLOAT_EQ(out[4], -0.5f / std::sqrt(0.25f + 2.25f));
  EXPECT_FLOAT_EQ(out[5], 1.5f / std::sqrt(0.25f + 2.25f));
}

TEST_F(MorphedGeometryTest, NothingDrawsBeforeTheFirstUpdateNorAfterALostDeviceUntilTheNext) {
  ASSERT_TRUE(quad.load(mesh));
  win32::RenderMorphedGeometry& m = *quad.loaded;
  EXPECT_TRUE(drawCalls(m).empty());
  m.updateMorph();
  std::vector<std::string> calls = drawCalls(m);
  ASSERT_EQ(calls.size(), 3u);
  // Both strides are 12 for different reasons: the morphed stream here holds three position
  // floats, the static one a colour and two texture coordinates.
  EXPECT_EQ(calls[0], "setStreamSource(0, " + std::to_string(m.outputBuffer) + ", 0, 12)");
  EXPECT_EQ(calls[1], "setStreamSource(1, " + std::to_string(m.staticBuffer) + ", 0, 12)");
  EXPECT_EQ(calls[2], "drawIndexedPrimitive(4, 0, 0, 4, 0, 2)");

  win32::DeviceLostHandler::onDeviceLost();
  EXPECT_EQ(m.outputBuffer, 0u);
  // An update between loss and reset has no buffer to write to. It must neither fail nor count as
  // filling the buffer made by the reset, so the draw after the reset is still empty.
  m.updateMorph();
  win32::DeviceLostHandler::onDeviceReset();
  EXPECT_NE(m.outputBuffer, 0u);
  EXPECT_TRUE(drawCalls(m).empty()) << "the new buffer is empty";
  m.updateMorph();
  EXPECT_EQ(drawCalls(m).size(), 3u);
}

TEST_F(MorphedGeometryTest, InstancesOwnTheirWeightsAndStreams) {
  ASSERT_TRUE(quad.load(mesh));
  // Taken after loading, so the loaded entity's own buffers are already counted. Two instances
  // then add just two resources: each has its own output stream, and the static stream is shared.
  std::uint32_t live = fake().liveResources();
  datacompile::CreateContext context(mem::getSystemDefaultPool());
  auto* a = static_cast<win32::RenderMorphedGeometry*>(quad.loaded->createInstance(context.pool(), &context));
  auto* b = static_cast<win32::RenderMorphedGeometry*>(quad.loaded->createInstance(context.pool(), &context));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->weights, b->weights);
  EXPECT_NE(a->outputBuffer, b->outputBuffer);
  EXPECT_EQ(a->outputStride, 0u);
  EXPECT_EQ(fake().liveResources(), live + 2);
  a->weights[0] = 1;
  a->updateMorph();
  b->updateMorph();
  // Only a has weight on target 0, so its first x moves from -1 to 0 while b keeps the base value.
  EXPECT_FLOAT_EQ(output(*a)[0], 0.0f);
  EXPECT_FLOAT_EQ(output(*b)[0], -1.0f);
  a->destroyInstance(context.pool(), &context);
  b->destroyInstance(context.pool(), &context);
  EXPECT_EQ(fake().liveResources(), live);
}

TEST_F(MorphedGeometryTest, UnloadingReleasesTheStreamAndLeavesTheDeviceLostList) {
  std::uint32_t live = fake().liveResources();
  std::uint32_t members = win32::DeviceLostHandler::count();
  ASSERT_TRUE(quad.load(mesh));
  // Loading registers exactly one handler for lost devices, which unloading has to take out again,
  // or a later loss would reach a freed entity.
  EXPECT_EQ(win32::DeviceLostHandler::count(), members + 1);
  mesh.unload();
  EXPECT_EQ(win32::DeviceLostHandler::count(), members);
  EXPECT_EQ(fake().liveResources(), live);
}

TEST_F(MorphedGeometryTest, TheThirtyTwoBitLayoutKeepsTheStoredSizes) {
  datacompile::Layout pc = datacompile::layout32();
  // With 4-byte pointers, four stream pointers and a vertex count make 20 bytes.
  EXPECT_EQ(datacompile::layoutOf<BlendShapeData>(pc).size, 20u);
  EXPECT_EQ(datacompile::layoutOf<RenderMorphedGeometry>(pc).size, 52u);
  EXPECT_EQ(datacompile::layoutOf<win32::RenderMorphedGeometry>(pc).size, 172u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&win32::RenderMorphedGeometry::declaration, pc), 64);
  EXPECT_EQ(datacompile::layoutOffsetOf(&win32::RenderMorphedGeometry::staticLayout, pc), 80);
  // The stride at 168 takes the last 4 of the 172 bytes.
  EXPECT_EQ(datacompile::layoutOffsetOf(&win32::RenderMorphedGeometry::outputStride, pc), 168);
}

struct MalformedMorph {
  const char* name;
  // Changes the source quad before it is loaded, since the checks under test run on the loaded
  // data.
  std::function<void(MorphedQuad&)> spoil;
};

class MalformedMorphTest : public MorphedGeometryTest, public ::testing::WithParamInterface<MalformedMorph> {};

TEST_P(MalformedMorphTest, IsRefusedWithOneErrorAndNeitherUpdatesNorDraws) {
  GetParam().spoil(quad);
  // Capturing begins before the load so that an error reported during loading is counted. The load
  // itself still succeeds; the refusal shows only in isDrawable and in the single logged line.
  testing_output::LogCapture reports("gfx");
  ASSERT_TRUE(quad.load(mesh));
  win32::RenderMorphedGeometry& m = *quad.loaded;
  EXPECT_FALSE(m.isDrawable());
  EXPECT_EQ(reports.lines.size(), 1u) << reports.text();
  m.updateMorph();
  EXPECT_TRUE(drawCalls(m).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMorphTest,
    ::testing::Values(MalformedMorph{"AShortBaseShape", [](MorphedQuad& q) { q.shapes[0].vertexCount = 3; }},
                      MalformedMorph{"AShortTargetShape", [](MorphedQuad& q) { q.shapes[2].vertexCount = 2; }},
                      MalformedMorph{"AStaticStrideOfZero", [](MorphedQuad& q) { q.morph.staticStride = 0; }},
                      MalformedMorph{"MoreVerticesThanTheStaticStream", [](MorphedQuad& q) { q.morph.vertexCount = 5; }},
                      MalformedMorph{"AnUnknownKind", [](MorphedQuad& q) { q.morph.kind = 3; }},
                      MalformedMorph{"UnindexedTrianglesPastTheMorphedVertices",
                                     [](MorphedQuad& q) {
                                       q.morph.indexSize = 4;
                                       // At 4 bytes a vertex, the 48 bytes of static data count as
                                       // 12 vertices. Two triangles without indices need 6, which
                                       // the static stream can supply but the 4 morphed vertices
                                       // cannot.
                                       q.morph.staticStride = 4;
                                       q.morph.staticLayout = geo::VertexLayout();
                                     }}),
    [](const ::testing::TestParamInfo<MalformedMorph>& info) { return info.param.name; });

}  // namespace
}  // namespace gfx
