/*
 * Draws particles through the manager and reads pixels back to check colour, blending, order,
 * buffer changes and recovery from a lost device. A test places particles with particle(), renders
 * a cleared target with draw() and looks at the pixel under a world point with under(). Particles
 * go straight into the manager's store and are never updated, so the same ones can be drawn again
 * in a later frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/screen_aligned_renderer.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tests/builtin_shader_fixture.h"

namespace {

using namespace gfx::testing;
using part::ParticleRecord;
using parttest::Record;

// The target's alpha is what it keeps of itself under the particles, not a colour.
constexpr std::uint32_t kRgb = 0xFFFFFF;

// Particles drawn by the screen-aligned renderer on Mesa, with the built-in
// particle program, through the manager's one instanced draw.
class ParticleDrawTest : public BuiltinShaderFixture {
 protected:
  void SetUp() override {
    BuiltinShaderFixture::SetUp();
    ASSERT_TRUE(gfx::VertexDeclarationCache::create(device()));
    ASSERT_TRUE(gfx::VertexDeclarationSetter::create());
    ASSERT_TRUE(gfx::tex::DefaultTextures::create());
    atlas = gfx::tex::DefaultTextures::get()->createFilledTexture(8, 8, 0xFFFFFFFF, "atlas");
    ASSERT_NE(atlas, nullptr);
    manager = std::make_unique<part::ParticleSystemManager>(16, 100, 0);
    // The cast holds because the manager was made without a renderer of its own choice, and so
    // uses the screen-aligned one.
    renderer = static_cast<part::win32::ScreenAlignedRenderer*>(manager->renderer());
    ASSERT_NE(renderer->material, nullptr);
    camera.setAspect(1);
    camera.updateProjection();
  }
  void TearDown() override {
    // The systems were given pointers to the params in records, so the manager must go before they
    // do.
    manager.reset();
    records.clear();
    gfx::tex::DefaultTextures::destroy();
    gfx::VertexDeclarationSetter::destroy();
    gfx::VertexDeclarationCache::destroy();
    BuiltinShaderFixture::TearDown();
  }
  // A system of one particle of that colour at (x, y, z), drawn 4 units wide.
  void particle(float x, float y, std::uint32_t argb, bool additive = false, float z = 10) {
    // Held by pointer so that a record keeps its address when the vector grows, as the system made
    // below refers to its params.
    records.push_back(std::make_unique<Record>());
    Record& r = *records.back();
    r.params.texture.setStatic(atlas);
    r.params.drawDepthMax = 1000;
    r.params.quadWidth = r.params.quadHeight = 4;
    r.params.additiveBlend = additive ? 1 : 0;
    ASSERT_TRUE(r.params.buildCurveTable());
    part::AnimDirectionalParticleSystem* s =
        manager->createAnimDirectionalSystem(10, &r.params, &node, nullptr, ~0u);
    ASSERT_NE(s, nullptr);
    part::ParticleVertexBuffer& store = manager->store();
    ParticleRecord p{};
    p.x = x, p.y = y, p.z = z;
    p.lifetime = p.remaining = 1;
    p.size = p.sizeMultiplier = 1;
    p.color = argb;
    s->particlesBegin = store.writePointer;
    *store.writePointer++ = p;
    s->particlesEnd = store.writePointer;
    s->particleCount = 1;
    // Half the quad's diagonal is about 2.83, so 3 units each way take in the whole quad.
    s->boundsMin = {x - 3, y - 3, z - 3, 0};
    s->boundsMax = {x + 3, y + 3, z + 3, 0};
  }
  platform::gpu::testing::Image draw() {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    // Each draw starts from the default render state, so nothing left by an earlier one affects
    // the pixels.
    gfx::RenderState::get()->setDefaults();
    manager->render(camera, ~0u);
    return end();
  }
  // The pixel under the world point (x, y, 10).
  std::uint32_t under(const platform::gpu::testing::Image& image, float x, float y) {
    // The point is a row vector times the view-projection matrix: component k of the result sums
    // p[r] * m[r][k].
    glm::vec4 clip{0};
    const float p[4] = {x, y, 10, 1};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) clip[k] += p[r] * camera.viewProjection.m[r][k];
    // Maps -1 to 1 onto 0 to kTargetSize, so 0 is the middle. The vertical direction is turned
    // round because image rows count downwards.
    auto pixel = [](float ndc, bool down) {
      return static_cast<std::uint32_t>(((down ? -ndc : ndc) + 1) / 2 * kTargetSize);
    };
    return image.at(pixel(clip.x / clip.w, false), pixel(clip.y / clip.w, true));
  }

  gfx::tex::win32::Texture* atlas = nullptr;
  std::vector<std::unique_ptr<Record>> records;
  std::unique_ptr<part::ParticleSystemManager> manager;
  part::win32::ScreenAlignedRenderer* renderer = nullptr;
};

TEST_F(ParticleDrawTest, ThreeSystemsGoOutInOneDrawWithTheirColours) {
  // The camera looks along +z: world -x is to the right on screen.
  particle(-2.5f, 0, 0xFF00FF00);
  // With quads 4 wide, this one spans x from 0.5 to 4.5 and the green one -4.5 to -0.5. The blue
  // one overlaps both at their corners, but not at the points looked at.
  particle(2.5f, 0, 0xFFFF0000);
  particle(0, 2.5f, 0x800000FF);
  platform::gpu::testing::Image image = draw();
  EXPECT_EQ(renderer->getInstanceCount(), 3u);
  EXPECT_EQ(manager->instancesThisFrame(), 3u);
  EXPECT_LE(channelDistance(under(image, -2.5f, 0) & kRgb, 0x00FF00), 2);
  EXPECT_LE(channelDistance(under(image, 2.5f, 0) & kRgb, 0xFF0000), 2);
  // Half of blue over the clear colour, premultiplied.
  glm::vec4 back = unpackArgb(kClearColor);
  // The alpha 0x80 is 128 / 255, about 0.502; taking it as 0.5 stays within the allowed difference
  // of 2.
  glm::vec4 half = glm::vec4(0, 0, 0.5f * 1.0f, 0) + back * 0.5f;
  EXPECT_LE(channelDistance(under(image, 0, 2.5f) & kRgb, packArgb(half) & kRgb), 2);
  // No quad reaches this point, so the clear colour must be there exactly.
  EXPECT_EQ(under(image, 0, -3.5f), kClearColor);
}

TEST_F(ParticleDrawTest, TheNearerOfTwoOverlappingParticlesIsDrawnOver) {
  // Made nearest first; drawn farthest first, so the near one covers the far one.
  particle(0, 0, 0xFF0000FF, false, 9);
  particle(0, 0, 0xFFFF0000, false, 12);
  platform::gpu::testing::Image image = draw();
  // Particles write no depth, so the order of drawing alone decides: red at 12 goes first, then
  // opaque blue at 9 covers it.
  EXPECT_LE(channelDistance(under(image, 0, 0) & kRgb, 0x0000FF), 2);
}

TEST_F(ParticleDrawTest, AdditiveParticlesAddToTheTarget) {
  particle(0, 0, 0xFF404040, true);
  platform::gpu::testing::Image image = draw();
  // 0x40 is 64 / 255, about 0.25 per channel. The whole clear colour stays underneath, although
  // the particle's own alpha is full.
  glm::vec4 sum = unpackArgb(kClearColor) + glm::vec4(0.25f, 0.25f, 0.25f, 0);
  EXPECT_LE(channelDistance(under(image, 0, 0) & kRgb, packArgb(sum) & kRgb), 2);
}

TEST_F(ParticleDrawTest, AFrameDrawingNothingDoesNotFlip) {
  particle(0, 0, 0xFF00FF00);
  draw();
  std::int32_t current = renderer->current;
  // With its only system gone, the next frame has no instances to draw.
  manager->destroySystem(manager->systemAt(0));
  draw();
  EXPECT_EQ(renderer->current, current);
  // This is the flag the last lock left behind; a flip after it would have put LOCK_DISCARD there.
  EXPECT_EQ(renderer->lockFlags, platform::gpu::LOCK_NOOVERWRITE);
  particle(0, 0, 0xFF00FF00);
  draw();
  EXPECT_NE(renderer->current, current);
}

TEST_F(ParticleDrawTest, AfterTheDeviceIsLostTheNextFrameDraws) {
  particle(0, 0, 0xFFFF00FF);
  draw();
  EXPECT_EQ(gfx::win32::DeviceLostHandler::onDeviceLost(), 0);
  // The first handle is enough to tell: it is cleared on loss and filled again on reset.
  EXPECT_FALSE(renderer->instanceBuffers[0]);
  EXPECT_EQ(gfx::win32::DeviceLostHandler::onDeviceReset(), 0);
  EXPECT_TRUE(renderer->instanceBuffers[0]);
  // No particle is added again. It is still in the manager's store, and this frame writes its
  // instance into the new buffers.
  platform::gpu::testing::Image image = draw();
  EXPECT_LE(channelDistance(under(image, 0, 0) & kRgb, 0xFF00FF), 2);
}

}  // namespace
