/*
 * Builds a two-quad mesh in memory, loads it through a recording render device and compares the
 * device calls the entity makes with expected strings. The fixture creates the data tables and the
 * render core before filling in the mesh source, and a test changes source or entity fields before
 * calling load, which is when the buffers are made and the ranges checked. Drawing goes through a
 * helper that clears the log, renders and keeps the buffer bindings and draws. A parameterised
 * suite reuses that setup with one thing spoiled per case and expects a single report and no draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/scene/camera.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/geometry_fixture.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

using testing::MeshImages;
using testing::MeshVertex;

class StaticGeometryTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(tables.create());
    ASSERT_TRUE(system::initRenderCore());
    // Two quads: the entity draws the second from its base vertex.
    std::vector<MeshVertex> vertices;
    // The two quads fill vertices 0 to 3 and 4 to 7, while the six indices name 0 to 3. They are
    // relative to the base vertex, so the same indices serve either quad.
    testing::addQuad(vertices, -1, 1, 0, -1, 0xFFFF0000);
    testing::addQuad(vertices, 0, 1, 1, -1, 0xFF00FF00);
    mesh.setSource(vertices, {0, 1, 2, 2, 1, 3});
    // The offset is in bytes, so four vertex sizes move the base to vertex 4. With a count of 4
    // the range ends exactly at the eighth and last vertex.
    mesh.entity.vertexOffset = 4 * sizeof(MeshVertex);
    mesh.entity.vertexCount = 4;
  }
  // The mesh goes first because its buffers belong to the render core's device. The unloading test
  // has already unloaded by then, so a second unload has to do nothing.
  void TearDown() override {
    mesh.unload();
    system::shutdownRenderCore();
    RecordingRenderDeviceTest::TearDown();
  }

  // Renders once and returns the bindings and draws in order. Bindings are cut at the bracket, so
  // their arguments never matter to a test, while draws keep theirs for an exact comparison.
  std::vector<std::string> drawCalls() {
    fake().clearCalls();
    mesh.loadedEntity->render(nullptr, camera);
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("draw", 0) == 0 || c.rfind("setIndices", 0) == 0 || c.rfind("setStreamSource", 0) == 0)
        out.push_back(c.substr(0, c.find('(')) + (c.rfind("draw", 0) == 0 ? c.substr(c.find('(')) : ""));
    return out;
  }
  // The last kept call is the draw when one happened, since buffers are bound before it. If
  // nothing was kept the result is an empty string.
  std::string lastDraw() {
    std::vector<std::string> calls = drawCalls();
    return calls.empty() ? "" : calls.back();
  }

  testing::DataTables tables;
  MeshImages mesh;
  Camera camera;
};

TEST_F(StaticGeometryTest, ALoadedEntityDrawsItsRangeFromItsBaseVertex) {
  testing_output::LogCapture reports("gfx");
  ASSERT_TRUE(mesh.load());
  ASSERT_TRUE(mesh.loadedEntity->isDrawable()) << reports.text();
  EXPECT_TRUE(mesh.loadedGeometry->vertices.deviceBuffer());
  EXPECT_TRUE(mesh.loadedGeometry->indices16.deviceBuffer());
  EXPECT_FALSE(mesh.loadedGeometry->indices32.deviceBuffer()) << "an empty range gives no buffer";
  EXPECT_TRUE(reports.lines.empty()) << reports.text();
  // Given a null pool, the entity hands back itself and makes no copy.
  EXPECT_EQ(mesh.loadedEntity->createInstance(mem::PoolRef::null(), nullptr), mesh.loadedEntity);
  EXPECT_STREQ(mesh.loadedEntity->getTypeName(), "gfx::win32::RenderStaticGeometry");
  std::vector<std::string> calls = drawCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "setStreamSource");
  EXPECT_EQ(calls[1], "setIndices");
  // The arguments are the triangle list type, base vertex 4, lowest index 0, four vertices, first
  // index 0 and two triangles. The base is the byte offset divided by the vertex size.
  EXPECT_EQ(calls[2], "drawIndexedPrimitive(4, 4, 0, 4, 0, 2)");
}

// An index size of 4 selects the 32-bit buffer, which this mesh leaves empty, so the entity falls
// back to an unindexed draw. Two triangles then read six vertices in a row, and the offset is set
// to 0 because only four vertices follow the second quad's base.
TEST_F(StaticGeometryTest, IndexSizeFourWithoutThirtyTwoBitIndicesDrawsUnindexed) {
  mesh.entity.indexSize = 4;
  mesh.entity.vertexOffset = 0;
  mesh.entity.triangleCount = 2;
  ASSERT_TRUE(mesh.load());
  ASSERT_TRUE(mesh.loadedEntity->isDrawable());
  EXPECT_EQ(mesh.loadedEntity->indexBuffer, 0u);
  EXPECT_EQ(lastDraw(), "drawPrimitive(4, 0, 2)");
}

TEST_F(StaticGeometryTest, ThirtyTwoBitIndicesStartAtTheOffsetOverFour) {
  std::vector<MeshVertex> vertices;
  testing::addQuad(vertices, -1, 1, 1, -1, 0xFFFF0000);
  // The three leading 9s name no vertex of the single quad. The byte offset 12 over four bytes an
  // index gives first index 3, which skips them.
  mesh.setSource(vertices, {}, {9, 9, 9, 0, 1, 2, 2, 1, 3});
  mesh.entity.indexSize = 4;
  mesh.entity.indexOffset = 12;
  mesh.entity.vertexOffset = 0;
  mesh.entity.triangleCount = 2;
  ASSERT_TRUE(mesh.load());
  EXPECT_EQ(lastDraw(), "drawIndexedPrimitive(4, 0, 0, 4, 3, 2)");
}

TEST_F(StaticGeometryTest, UnloadingReleasesTheBuffers) {
  std::uint32_t before = fake().liveResources();
  ASSERT_TRUE(mesh.load());
  // One vertex buffer and one 16-bit index buffer are added. The empty 32-bit range adds none, and
  // the count is compared with the one before the load because the fixture already holds
  // resources.
  EXPECT_EQ(fake().liveResources(), before + 2);
  mesh.unload();
  EXPECT_EQ(fake().liveResources(), before);
}

// Sizes are worked out for a 32-bit target whatever the host's pointer size, since stored data has
// that shape. The base's triangle count at 32 ends its 36 bytes, and the derived type's layout at
// 48 fills the last four of 52.
TEST_F(StaticGeometryTest, TheThirtyTwoBitLayoutKeepsTheStoredSizes) {
  datacompile::Layout pc = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<geo::GeometryBufferData>(pc).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<geo::GeometryBuffer>(pc).size, 40u);
  EXPECT_EQ(datacompile::layoutOf<RenderStaticGeometry>(pc).size, 36u);
  EXPECT_EQ(datacompile::layoutOf<win32::RenderStaticGeometry>(pc).size, 52u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&RenderStaticGeometry::triangleCount, pc), 32);
  EXPECT_EQ(datacompile::layoutOffsetOf(&win32::RenderStaticGeometry::layout, pc), 48);
}

// Data that would read past what it names is refused at load: one error,
// no draw, and the image still unloads.
struct MalformedCase {
  // The name becomes the test's suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Runs after SetUp and before the load, so it starts from a valid mesh and changes what the load
  // will see.
  std::function<void(MeshImages&)> spoil;
};

class MalformedStaticGeometryTest : public StaticGeometryTest,
                                    public ::testing::WithParamInterface<MalformedCase> {};

// Loading the image still succeeds; the refusal shows in isDrawable and in one reported line.
// Rendering the refused entity is tried as well and must reach no draw or buffer binding.
TEST_P(MalformedStaticGeometryTest, IsRefusedWithOneErrorAndDrawsNothing) {
  GetParam().spoil(mesh);
  testing_output::LogCapture reports("gfx");
  ASSERT_TRUE(mesh.load());
  EXPECT_FALSE(mesh.loadedEntity->isDrawable());
  EXPECT_EQ(reports.lines.size(), 1u) << reports.text();
  EXPECT_TRUE(drawCalls().empty());
}

// The valid mesh has eight vertices with a base of 4, six indices and two triangles, and the cases
// step just over those limits. Five vertices from base 4 need nine, three triangles need nine
// indices, and an index offset of 2 bytes skips one 16-bit index so that six no longer fit. With a
// vertex count of 3, index 3 is out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedStaticGeometryTest,
    ::testing::Values(
        MalformedCase{"VertexRangePastTheBlock", [](MeshImages& m) { m.geometry.vertices.size = static_cast<std::uint32_t>(m.raw.size()) + 1; }},
        MalformedCase{"IndexRangePastTheBlock", [](MeshImages& m) { m.geometry.indices16.offset = 0xFFFFFFF0u; }},
        MalformedCase{"StrideOfZero", [](MeshImages& m) { m.entity.stride = 0; }},
        MalformedCase{"VerticesPastTheBuffer", [](MeshImages& m) { m.entity.vertexCount = 5; }},
        MalformedCase{"TrianglesPastTheIndexBuffer", [](MeshImages& m) { m.entity.triangleCount = 3; }},
        MalformedCase{"IndicesPastTheBufferFromTheirOffset", [](MeshImages& m) { m.entity.indexOffset = 2; }},
        MalformedCase{"AnIndexPastTheVertices", [](MeshImages& m) { m.entity.vertexCount = 3; }},
        MalformedCase{"UnindexedTrianglesPastTheBuffer",
                      [](MeshImages& m) {
                        // Size 4 finds no 32-bit indices, so the draw would be unindexed. Two
                        // triangles need six vertices from base 4, where four are left.
                        m.entity.indexSize = 4;
                        m.entity.triangleCount = 2;
                      }},
        MalformedCase{"ALayoutWiderThanTheStride", [](MeshImages& m) { m.entity.stride = 20; }},
        MalformedCase{"AHandleNamingBytesThatAreNoGeometryBuffer",
                      [](MeshImages& m) { m.geometryName = MeshImages::kRawName; }}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gfx
