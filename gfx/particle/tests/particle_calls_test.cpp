/*
 * Checks the device calls made by one render of the manager, using a device that records them as
 * text. The fixture places finished particles straight into the shared store, so neither emission
 * nor update plays a part. The test clears the recording, renders and compares the text of the
 * calls, first for one frame and then for the next, which has to use the other instance buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/screen_aligned_renderer.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace {

namespace gpu = platform::gpu;

// The screen-aligned renderer's calls on the recording device.
class ParticleCallsTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(gfx::ShaderManager::create());
    gfx::ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(gfx::system::initRenderCore());
    ASSERT_TRUE(gfx::tex::DefaultTextures::create());
    // A device texture: the renderer's material binds it.
    gfx::tex::Texture* atlas = gfx::tex::DefaultTextures::get()->createFilledTexture(8, 8, 0xFFFFFFFF, "atlas");
    ASSERT_NE(atlas, nullptr);
    manager = std::make_unique<part::ParticleSystemManager>(16, 100, 0);
    record.params.texture.setStatic(atlas);
    record.params.drawDepthMax = 1000;
    ASSERT_TRUE(record.params.buildCurveTable());
    manager->beginFrame();
  }
  void TearDown() override {
    // The manager goes first, since its renderer still holds a shader, a material and device
    // buffers; the rest follows in the reverse order of SetUp.
    manager.reset();
    gfx::tex::DefaultTextures::destroy();
    gfx::system::shutdownRenderCore();
    gfx::ShaderManager::destroy();
    RecordingRenderDeviceTest::TearDown();
  }
  // Makes a system with one particle at depth z. The particle is written at the store's write
  // pointer, and the system's begin, end and count must describe just that stretch; the bounds
  // reach one unit round it.
  void system(float z) {
    part::AnimDirectionalParticleSystem* s = manager->createAnimDirectionalSystem(10, &record.params, &node, nullptr, ~0u);
    ASSERT_NE(s, nullptr);
    part::ParticleVertexBuffer& store = manager->store();
    part::ParticleRecord p{};
    p.z = z;
    p.lifetime = p.remaining = p.size = p.sizeMultiplier = 1;
    p.color = 0xFFFFFFFF;
    s->particlesBegin = store.writePointer;
    *store.writePointer++ = p;
    s->particlesEnd = store.writePointer;
    s->particleCount = 1;
    s->boundsMin = {-1, -1, z - 1, 0};
    s->boundsMax = {1, 1, z + 1, 0};
  }
  std::vector<std::string> calls(const char* prefix) {
    std::vector<std::string> found;
    // The prefix must stand at position 0, so "lock(" does not also pick up "unlock(".
    for (const std::string& c : fake().calls())
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
  }

  parttest::Record record;
  gfx::SceneNode node;
  gfx::Camera camera;
  std::unique_ptr<part::ParticleSystemManager> manager;
};

TEST_F(ParticleCallsTest, ThreeSystemsAreOneInstancedDraw) {
  for (float z : {5.0f, 8.0f, 11.0f}) system(z);
  // Drops the calls made while setting up, leaving only those of the render.
  fake().clearCalls();
  manager->render(camera, ~0u);
  EXPECT_EQ(calls("drawIndexedPrimitive"), (std::vector<std::string>{"drawIndexedPrimitive(4, 0, 0, 4, 0, 2)"}));
  // The low bits of the first value are the instance count: three systems of one particle each
  // give 3. The last two calls put both streams back to 1.
  EXPECT_EQ(calls("setStreamSourceFreq"),
            (std::vector<std::string>{"setStreamSourceFreq(0, 0x40000003)", "setStreamSourceFreq(1, 0x80000001)",
                                      "setStreamSourceFreq(0, 0x1)", "setStreamSourceFreq(1, 0x1)"}));
  // The first lock has no flags; after a frame that drew, the other buffer is
  // started afresh.
  std::vector<std::string> first = calls("lock(");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find(", 0x0)"), std::string::npos) << first[0];
  fake().clearCalls();
  manager->render(camera, ~0u);
  std::vector<std::string> second = calls("lock(");
  ASSERT_EQ(second.size(), 1u);
  // 0x2000 is the discard flag, which flip() sets for the first lock of the buffer it moves to.
  EXPECT_NE(second[0].find(", 0x2000)"), std::string::npos) << second[0];
  EXPECT_NE(first[0].substr(0, 8), second[0].substr(0, 8));  // the other buffer
}

}  // namespace
