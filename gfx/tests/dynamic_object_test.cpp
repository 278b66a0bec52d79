/*
 * Tests DynamicObject, a drawable whose vertices are rewritten through lock and unlock, on a
 * recording device with the render core started. A test typically makes an object, fills it,
 * clears the call log and then compares what a render or a second lock sends to the device. The
 * vertex count links the steps: unlock sets it, an open lock makes it -1, a refused lock makes it
 * 0, and render draws from it. Later tests carry vertices and indices through a device loss and
 * create instances from a memory pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datamng/tests/datamng_fixture.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/geo/index_buffer_impl.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

// One position of four floats, 16 bytes. Buffer sizes are written as a number of vertices times
// this, and SetUp checks it against the layout.
constexpr std::uint32_t kStride = 16;

class DynamicObjectTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(system::initRenderCore());
    fake().clearCalls();
    ASSERT_TRUE(layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat4));
    ASSERT_EQ(layout.stride, kStride);
  }
  // Reverse order of SetUp: the render core shuts down while the device still exists.
  void TearDown() override {
    system::shutdownRenderCore();
    RecordingRenderDeviceTest::TearDown();
  }

  // Clears the log last, so a test does not see the buffer creations. A test that checks those
  // constructs its object directly.
  std::unique_ptr<DynamicObject> make(std::uint32_t bytes, std::uint32_t type, std::uint32_t flags = 0) {
    auto object = std::make_unique<DynamicObject>(bytes, type, flags);
    object->setVertexLayout(layout);
    fake().clearCalls();
    return object;
  }

  // Writes `count` vertices whose first float is their number.
  void fill(DynamicObject& object, std::uint32_t count, bool discard = true) {
    auto* v = static_cast<float*>(object.lock(discard));
    // A failure here leaves fill() but not the calling test, which goes on with an unfilled
    // object.
    ASSERT_NE(v, nullptr);
    // Four floats make a vertex, so vertex i starts at v[i * 4]; the third vertex puts 3 in v[8].
    // The other three floats are not written.
    for (std::uint32_t i = 0; i < count; ++i) v[i * 4] = float(i + 1);
    object.unlock(count);
  }

  // Keeps the logged order and matches only at the start, so "lock" leaves out unlock calls while
  // "draw" finds plain and indexed draws alike.
  std::vector<std::string> callsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  geo::VertexLayout layout;
  Camera camera;
};

TEST_F(DynamicObjectTest, EachPrimitiveTypeDrawsItsTriangleCount) {
  struct Case {
    std::uint32_t type;
    std::uint32_t count;
    std::vector<std::string> draws;
  };
  // A list uses three vertices for a triangle, so 7 give 2 and the last is left over. A fan or
  // strip adds one triangle for each vertex after the second, so 5 give 3. Fewer than three
  // vertices, or a type that is none of these, must draw nothing.
  const Case cases[] = {
      {DynamicObject::kTriangleList, 7, {"drawPrimitive(4, 0, 2)"}},
      {DynamicObject::kTriangleFan, 5, {"drawPrimitive(6, 0, 3)"}},
      {DynamicObject::kTriangleStrip, 5, {"drawPrimitive(5, 0, 3)"}},
      {DynamicObject::kTriangleList, 2, {}},
      {DynamicObject::kTriangleStrip, 2, {}},
      {DynamicObject::kTriangleFan, 0, {}},
      {3, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.count << " vertices");
    auto object = make(8 * kStride, c.type);
    fill(*object, c.count);
    fake().clearCalls();
    object->render(nullptr, camera);
    EXPECT_EQ(callsStarting("draw"), c.draws);
    if (c.draws.empty()) continue;
    // The vertices must come from the buffer that was current after unlock, starting at 0 with the
    // layout's 16-byte stride.
    EXPECT_EQ(callsStarting("setStreamSource"),
              std::vector<std::string>{"setStreamSource(0, " + std::to_string(object->getCurrentBuffer().value) +
                                       ", 0, 16)"});
    EXPECT_EQ(callsStarting("setVertexDeclaration").size(), 1u);
  }
}

TEST_F(DynamicObjectTest, BuffersAreDynamicOfTheDefaultPoolAndAlternateWhenDouble) {
  DynamicObject single(64, DynamicObject::kTriangleList, 0);
  DynamicObject twice(64, DynamicObject::kTriangleList, DynamicObject::kDoubleBuffered);
  EXPECT_EQ(callsStarting("createVertexBuffer"),
            (std::vector<std::string>{"createVertexBuffer(64, 0x200, 0)", "createVertexBuffer(64, 0x200, 0)",
                                      "createVertexBuffer(64, 0x200, 0)"}));
  // One buffer for the single object and two for the double one.
  EXPECT_EQ(fake().liveResources(), live_ + 3);
  gpu::BufferHandle first = twice.getCurrentBuffer();
  twice.lock(true);
  twice.unlock(0);
  // The current buffer changes even though no vertices were written.
  EXPECT_FALSE(twice.getCurrentBuffer() == first);
  single.lock(true);
  single.unlock(0);
}

TEST_F(DynamicObjectTest, KeepingLocksCopyOnlyBetweenTwoBuffers) {
  auto single = make(4 * kStride, DynamicObject::kTriangleList);
  fill(*single, 3);
  fake().clearCalls();
  auto* kept = static_cast<float*>(single->lock(false));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(callsStarting("lock").size(), 1u) << "the one buffer, nothing copied";
  // Float 8 is the first of the third vertex, which fill() set to 3.
  EXPECT_EQ(kept[8], 3.0f);
  single->unlock(3);

  auto twice = make(4 * kStride, DynamicObject::kTriangleList, DynamicObject::kDoubleBuffered);
  fill(*twice, 3);
  gpu::BufferHandle written = twice->getCurrentBuffer();
  fake().clearCalls();
  auto* next = static_cast<float*>(twice->lock(false));
  ASSERT_NE(next, nullptr);
  // The swap happens in lock, not in unlock, so the buffer being written is already the current
  // one here.
  EXPECT_FALSE(twice->getCurrentBuffer() == written);
  EXPECT_EQ(callsStarting("lock"),
            (std::vector<std::string>{"lock(" + std::to_string(twice->getCurrentBuffer().value) + ", 0, 0, 0x2000)",
                                      "lock(" + std::to_string(written.value) + ", 0, 0, 0x10)"}))
      << "the new buffer written whole, the last one read";
  EXPECT_EQ(next[0], 1.0f);
  EXPECT_EQ(next[8], 3.0f);
  // While the lock is open the count is -1, which keeps the half-written vertices from being
  // drawn.
  EXPECT_EQ(twice->getVertexCount(), -1);
  twice->unlock(3);
  EXPECT_EQ(twice->getVertexCount(), 3);
}

TEST_F(DynamicObjectTest, AnOverLongCountIsCutToTheBuffer) {
  auto object = make(4 * kStride, DynamicObject::kTriangleList);
  ASSERT_NE(object->lock(true), nullptr);
  // The buffer holds 64 / 16 = 4 vertices, so 1000 is cut to 4 and one triangle is drawn.
  object->unlock(1000);
  EXPECT_EQ(object->getVertexCount(), 4);
  fake().clearCalls();
  object->render(nullptr, camera);
  EXPECT_EQ(callsStarting("draw"), std::vector<std::string>{"drawPrimitive(4, 0, 1)"});
  fake().clearCalls();
  const std::string drawn = std::to_string(object->getCurrentBuffer().value);
  win32::DeviceLostHandler::onDeviceLost();
  // The save copies count times stride bytes: 4 * 16 = 64. Without the cut it would ask for 16000
  // bytes of a 64-byte buffer.
  EXPECT_EQ(callsStarting("lock"), std::vector<std::string>{"lock(" + drawn + ", 0, 64, 0x10)"})
      << "the save reads the buffer, not past it";
  // Ends the loss begun above; the lost flag is shared and would stay set for the tests that
  // follow.
  win32::DeviceLostHandler::onDeviceReset();
}

TEST_F(DynamicObjectTest, AFailedCreationLocksNothingAndDrawsNothing) {
  fake().script("createVertexBuffer", gpu::ERR_OUTOFVIDEOMEMORY);
  DynamicObject object(64, DynamicObject::kTriangleList, 0);
  EXPECT_FALSE(object.hasBuffers());
  EXPECT_EQ(object.lock(true), nullptr);
  // An unlock after a lock that gave null must do no harm, so callers need not check first.
  object.unlock(3);
  fake().clearCalls();
  object.render(nullptr, camera);
  EXPECT_TRUE(fake().calls().empty());

  // The first buffer is made and the second refused. The object must then hold neither, because a
  // keeping lock needs both.
  fake().script("createVertexBuffer", gpu::OK);
  fake().script("createVertexBuffer", gpu::ERR_OUTOFVIDEOMEMORY);
  DynamicObject half(64, DynamicObject::kTriangleList, DynamicObject::kDoubleBuffered);
  EXPECT_FALSE(half.hasBuffers()) << "the buffer that was made is given back";
  EXPECT_EQ(fake().liveResources(), live_);
  EXPECT_EQ(half.lock(false), nullptr);
}

TEST_F(DynamicObjectTest, ARefusedLockLeavesNothingToDraw) {
  auto object = make(4 * kStride, DynamicObject::kTriangleList, DynamicObject::kDoubleBuffered);
  fill(*object, 3);
  // The refusal comes after three vertices were written, and it drops the count to 0, so the old
  // triangle is not drawn either.
  fake().script("lock", gpu::ERR_INVALIDCALL);
  EXPECT_EQ(object->lock(true), nullptr);
  EXPECT_EQ(object->getVertexCount(), 0);
  object->unlock(3);
  EXPECT_EQ(object->getVertexCount(), 0) << "no lock was open";
  fake().clearCalls();
  object->render(nullptr, camera);
  EXPECT_TRUE(callsStarting("draw").empty());
}

TEST_F(DynamicObjectTest, ALockedObjectIsNotDrawn) {
  auto object = make(4 * kStride, DynamicObject::kTriangleList);
  fill(*object, 3);
  // The three vertices from fill() were drawable until this lock, so it is the open lock alone
  // that stops the draw.
  ASSERT_NE(object->lock(true), nullptr);
  fake().clearCalls();
  object->render(nullptr, camera);
  EXPECT_TRUE(callsStarting("draw").empty());
  object->unlock(3);
}

TEST_F(DynamicObjectTest, TheWrittenVerticesAndIndicesSurviveADeviceReset) {
  // Made after the object: saved while it still exists, made again after the object's restore.
  auto object = make(4 * kStride, DynamicObject::kTriangleList, DynamicObject::kDoubleBuffered);
  auto indices = IndexBufferImpl::create(6, IndexBufferImpl::kIndex16, false);
  ASSERT_TRUE(indices);
  object->setIndexBuffer(indices.get());
  // Four corners for two triangles; the six indices use corners 1 and 2 twice.
  fill(*object, 4);
  auto* written = static_cast<std::uint16_t*>(indices->buffers.lock(true));
  ASSERT_NE(written, nullptr);
  const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(written, quad, sizeof quad);
  indices->buffers.unlock(6);

  fake().clearCalls();
  object->render(nullptr, camera);
  // The triangle count comes from the 6 indices, 6 / 3 = 2, and not from the 4 vertices, which
  // appear as the range that the indices may use.
  EXPECT_EQ(callsStarting("draw"), std::vector<std::string>{"drawIndexedPrimitive(4, 0, 0, 4, 0, 2)"});
  EXPECT_EQ(callsStarting("setIndices").size(), 1u);

  fake().clearCalls();
  // Goes through the whole list, so the object and the index buffer save their contents before
  // their buffers are released.
  EXPECT_EQ(win32::DeviceLostHandler::onDeviceLost(), 0);
  EXPECT_FALSE(object->hasBuffers());
  EXPECT_EQ(object->lock(true), nullptr) << "nothing to write while the device is lost";
  // Two vertex buffers and one index buffer make the three releases.
  EXPECT_EQ(callsStarting("releaseBuffer").size(), 3u) << "both vertex buffers and the index buffer let go";
  EXPECT_EQ(win32::DeviceLostHandler::onDeviceReset(), 0);
  ASSERT_TRUE(object->hasBuffers());
  // The count comes back with the data; without it the restored object would draw nothing.
  EXPECT_EQ(object->getVertexCount(), 4);

  fake().clearCalls();
  object->render(nullptr, camera);
  EXPECT_EQ(callsStarting("draw"), std::vector<std::string>{"drawIndexedPrimitive(4, 0, 0, 4, 0, 2)"});
  // A keeping lock moves to the other buffer and copies the restored one into it, so these values
  // also show that the restored buffer can be read.
  auto* restored = static_cast<float*>(object->lock(false));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored[0], 1.0f);
  // Float 12 starts the fourth vertex, the last one saved.
  EXPECT_EQ(restored[12], 4.0f);
  object->unlock(4);
  auto* indicesBack = static_cast<std::uint16_t*>(indices->buffers.lock(false));
  ASSERT_NE(indicesBack, nullptr);
  EXPECT_EQ(std::vector<std::uint16_t>(indicesBack, indicesBack + 6), std::vector<std::uint16_t>(quad, quad + 6));
  indices->buffers.unlock(6);
}

TEST_F(DynamicObjectTest, InstancesComeFromAndGoBackToThePool) {
  auto* pool = new datamngtest::CountingPool;
  mem::PoolRef poolRef(pool);
  DynamicObject loaded(64, DynamicObject::kTriangleStrip, 0);
  // The type name is that of the base class, not of DynamicObject.
  EXPECT_STREQ(loaded.getTypeName(), "gfx::RenderEntity");
  datacompile::CreateContext context(poolRef);
  // The instance takes one allocation from the pool and is recorded in the context under its
  // source object. It starts without buffers, so a lock on it gives null.
  RenderEntity* instance = loaded.createInstance(poolRef, &context);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(pool->live, 1);
  EXPECT_EQ(context.findInstance(&loaded), instance);
  auto* empty = static_cast<DynamicObject*>(instance);
  EXPECT_FALSE(empty->hasBuffers());
  EXPECT_EQ(empty->lock(true), nullptr);
  // Needs the same pool that the instance came from. Afterwards both pointers to it are dead, and
  // the live count of 0 shows that its memory went back.
  instance->destroyInstance(poolRef, &context);
  EXPECT_EQ(pool->live, 0);
}

}  // namespace
}  // namespace gfx
