/*
 * Runs the instance container on a recording device and checks how many records it keeps, which
 * buffer it writes and which calls it makes, also across a lost device and for prototypes with bad
 * numbers. makeContainer loads the tuft's image and creates the container from the loaded record;
 * frame then fills it, and drawCalls renders it and returns the calls of interest.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/geo/instance_container.h"
#include "gfx/scene/camera.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/instance_fixture.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

using testing::TuftPrototype;
using Instance = TuftPrototype::Instance;

// Lets unique_ptr end the container through destroyInstance with the default pool instead of
// delete.
struct ContainerDelete {
  void operator()(win32::InstanceContainerImpl* c) const { c->destroyInstance(mem::getSystemDefaultPool(), nullptr); }
};
using ContainerPtr = std::unique_ptr<win32::InstanceContainerImpl, ContainerDelete>;

class InstancedGeometryTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(tables.create());
    ASSERT_TRUE(system::initRenderCore());
  }
  // The container is reset first, because it was made from a prototype inside the mesh's image;
  // the render core outlasts both.
  void TearDown() override {
    container.reset();
    mesh.unload();
    system::shutdownRenderCore();
    RecordingRenderDeviceTest::TearDown();
  }

  // The check on buffers matters: a prototype refused at load still yields a container, but one
  // that draws nothing.
  void makeContainer(std::uint32_t max) {
    ASSERT_TRUE(tuft.load(mesh));
    ASSERT_NE(tuft.loaded->buffers, nullptr);
    container.reset(tuft.loaded->createContainer(max, tuft.instanceLayout));
    ASSERT_NE(container, nullptr);
  }
  // Clears the log, renders once and keeps only the draw and stream frequency calls, so tests can
  // compare exact lists whatever else the render logs.
  std::vector<std::string> drawCalls() {
    fake().clearCalls();
    container->render(nullptr, camera);
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("draw", 0) == 0 || c.rfind("setStreamSourceFreq", 0) == 0) out.push_back(c);
    return out;
  }
  // Each number is one addInstances call with that many records; an empty list is a begin followed
  // at once by its end.
  void frame(std::initializer_list<std::uint32_t> adds) {
    container->beginInstances();
    for (std::uint32_t n : adds) {
      std::vector<Instance> records(n, Instance{0.1f, 0, 0});
      container->addInstances(records.data(), nullptr, n);
    }
    container->endInstances();
  }

  testing::DataTables tables;
  testing::MeshImages mesh;
  TuftPrototype tuft{-0.5f, 0.5f, 0.5f, -0.5f, 0xFF00FF00};
  ContainerPtr container;
  Camera camera;
};

TEST_F(InstancedGeometryTest, ThreeAddsDrawTheirTotalInOneCall) {
  makeContainer(16);
  frame({2, 3, 4});
  EXPECT_EQ(container->written(), 9u);
  std::vector<std::string> calls = drawCalls();
  ASSERT_EQ(calls.size(), 5u);
  // The total of nine shows in the last digit of stream 0's word. The indexed draw starts at index
  // 2, from a byte offset of 4 with two-byte indices, and draws the quad's 2 triangles. Both
  // streams go back to 1 afterwards, so later plain draws are not instanced.
  EXPECT_EQ(calls[0], "setStreamSourceFreq(0, 0x40000009)");
  EXPECT_EQ(calls[1], "setStreamSourceFreq(1, 0x80000001)");
  EXPECT_EQ(calls[2], "drawIndexedPrimitive(4, 0, 0, 4, 2, 2)");
  EXPECT_EQ(calls[3], "setStreamSourceFreq(0, 0x1)");
  EXPECT_EQ(calls[4], "setStreamSourceFreq(1, 0x1)");
}

TEST_F(InstancedGeometryTest, AFrameWithoutInstancesDrawsNothingAndDoesNotSwap) {
  makeContainer(16);
  frame({1});
  frame({});
  EXPECT_TRUE(drawCalls().empty());
  // Read after the empty frame: the next frame has to fill this same buffer, and only the one
  // after that moves to another.
  platform::gpu::BufferHandle empty = container->currentBuffer();
  frame({1});
  EXPECT_EQ(container->currentBuffer(), empty) << "the frame after the empty one writes the same buffer";
  frame({1});
  EXPECT_FALSE(container->currentBuffer() == empty);
}

TEST_F(InstancedGeometryTest, AddsPastTheMaximumAreDroppedAndAddsOutsideAFrameIgnored) {
  makeContainer(4);
  Instance records[3] = {};
  container->addInstances(records, nullptr, 3);
  EXPECT_EQ(container->written(), 0u);
  // The second add is cut short rather than refused whole: of its three records one still fits, 3
  // + 1 = 4.
  frame({3, 3});
  EXPECT_EQ(container->written(), 4u);
  container->addInstances(records, nullptr, 1);
  EXPECT_EQ(container->written(), 4u);
}

TEST_F(InstancedGeometryTest, AfterALostDeviceTheLastFrameDrawsWithoutANewBegin) {
  makeContainer(8);
  frame({5});
  std::vector<std::string> before = drawCalls();
  win32::DeviceLostHandler::onDeviceLost();
  EXPECT_TRUE(drawCalls().empty());
  // Instances offered while the device is lost must not replace the five kept ones, or the calls
  // after the reset would show a count of 2.
  frame({2});
  win32::DeviceLostHandler::onDeviceReset();
  EXPECT_EQ(drawCalls(), before);
}

TEST_F(InstancedGeometryTest, ThePrototypeRecordGoesWithItsImage) {
  ASSERT_TRUE(tuft.load(mesh));
  ASSERT_NE(tuft.loaded->buffers, nullptr);
  EXPECT_TRUE(tuft.loaded->buffers->vertices);
  EXPECT_TRUE(tuft.loaded->buffers->indices);
  // The record is read again after this, so the check relies on its memory outlasting the unload.
  mesh.unload();
  EXPECT_EQ(tuft.loaded->buffers, nullptr);
  InstanceProto::undoFixup(tuft.loaded);  // a record without buffers frees nothing
}

TEST_F(InstancedGeometryTest, TheThirtyTwoBitLayoutKeepsTheStoredSize) {
  datacompile::Layout pc = datacompile::layout32();
  // The buffers pointer is the last field: 104 + 4 bytes makes 108.
  EXPECT_EQ(datacompile::layoutOf<InstanceProto>(pc).size, 108u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&InstanceProto::layout, pc), 28);
  EXPECT_EQ(datacompile::layoutOffsetOf(&InstanceProto::buffers, pc), 104);
}

struct MalformedProto {
  const char* name;
  // Runs before load, because load writes the prototype into the image and a later change would
  // not reach the loaded record.
  std::function<void(TuftPrototype&)> spoil;
};

class MalformedProtoTest : public InstancedGeometryTest, public ::testing::WithParamInterface<MalformedProto> {};

TEST_P(MalformedProtoTest, IsRefusedWithOneErrorAndItsContainerDrawsNothing) {
  GetParam().spoil(tuft);
  testing_output::LogCapture reports("gfx");
  // The load itself still succeeds; the refusal shows only as a record without buffers and one
  // report.
  ASSERT_TRUE(tuft.load(mesh));
  EXPECT_EQ(tuft.loaded->buffers, nullptr);
  EXPECT_EQ(reports.lines.size(), 1u) << reports.text();
  container.reset(tuft.loaded->createContainer(4, tuft.instanceLayout));
  frame({2});
  EXPECT_TRUE(drawCalls().empty());
}

// The mesh has four vertices and eight two-byte indices, 16 bytes. Nine indices from byte 4 would
// end at 4 + 18 = 22, three vertices leave index 3 without one, and an offset of 24 pushes four
// vertices past the end of the four stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedProtoTest,
    ::testing::Values(MalformedProto{"IndicesPastTheBuffer", [](TuftPrototype& t) { t.proto.indexCount = 9; }},
                      MalformedProto{"AnIndexPastTheVertices", [](TuftPrototype& t) { t.proto.vertexCount = 3; }},
                      MalformedProto{"VerticesPastTheBuffer", [](TuftPrototype& t) { t.proto.vertexOffset = 24; }},
                      MalformedProto{"AStrideOfZero", [](TuftPrototype& t) { t.proto.layout = geo::VertexLayout(); }},
                      MalformedProto{"NoIndices", [](TuftPrototype& t) { t.proto.indexSize = 4; }}),
    [](const ::testing::TestParamInfo<MalformedProto>& info) { return info.param.name; });

}  // namespace
}  // namespace gfx
