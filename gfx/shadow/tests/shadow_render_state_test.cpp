/*
 * Checks how shadow maps and the render-state cache drive the device, comparing a recording fake's
 * call log, vertex constants and live resource count with expected values. The fixture creates the
 * cache on the fake's device before a test body runs and destroys it afterwards. The tests create
 * maps from different flags, and some render into them or force a failed creation and watch that
 * the resource count returns to where it started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/rhw/render_target.h"
#include "gfx/shadow/render_texture.h"
#include "gfx/shadow/shadow_map.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

class ShadowRenderStateTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(RenderState::create(system::RenderDevice::get()->device));
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the cache keeps a pointer to the device, so it goes before the base
    // fixture's teardown.
    RenderState::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  // Looks for an exact text match anywhere in the log, so neither the order nor the number of
  // calls is checked.
  bool called(const std::string& call) {
    const auto& calls = fake().calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(ShadowRenderStateTest, RegisterThirtyOneHoldsTheBiasInTheDepthFormatsUnits) {
  struct Case {
    std::uint32_t flags;
    float scale;
  };
  for (Case c : {Case{RenderTexture::kDepth24, 5.9604645e-8f}, Case{0, 0.000015258789f}}) {
    SCOPED_TRACE(c.flags);
    RenderTexture map;
    ASSERT_TRUE(map.create(64, 64, c.flags | RenderTexture::kReadable));
    ShadowProjection projection;
    projection.depthBias = 12.0f;
    projection.slopeBias = 1.5f;
    projection.cullFlip = 1;
    ShadowMap::beginRender(map, projection);
    // A register is four floats, so register 31 starts at float 124. A bias of 12 becomes 12 /
    // 2^24, about 7.15e-7, in the first case and 12 / 2^16, about 1.83e-4, in the second.
    const float* r31 = fake().vertexConstantsF() + 31 * 4;
    EXPECT_FLOAT_EQ(r31[0], 12.0f * c.scale);
    EXPECT_FLOAT_EQ(r31[1], 1.5f);
    EXPECT_EQ(r31[2], 0.0f);
    EXPECT_EQ(r31[3], 0.0f);
    EXPECT_TRUE(RenderState::get()->cullFlip());
    ShadowMap::endRender(map);
    EXPECT_FALSE(RenderState::get()->cullFlip());
    map.destroy();
  }
}

TEST_F(ShadowRenderStateTest, TheClearDepthFollowsFlagsBitTwo) {
  struct Case {
    std::uint32_t flags;
    const char* clear;
  };
  // Flags 5 and 3 set lower bits as well, to show that these do not change the clear value.
  for (Case c : {Case{4, "clear(2, 0x00000000, 0, 0)"}, Case{5, "clear(2, 0x00000000, 0, 0)"},
                 Case{0, "clear(2, 0x00000000, 1, 0)"}, Case{3, "clear(2, 0x00000000, 1, 0)"}}) {
    SCOPED_TRACE(c.flags);
    RenderTexture map;
    ASSERT_TRUE(map.create(32, 32, c.flags));
    EXPECT_EQ(map.clearDepth, c.flags & 4 ? 0.0f : 1.0f);
    EXPECT_EQ(map.depthTarget->format, c.flags & 1 ? kFormatD24S8 : kFormatD16);
    EXPECT_NE(map.depthTexture, nullptr);
    EXPECT_EQ(map.colorTarget, nullptr);
    // Drops the calls that create made, so a clear found below comes from begin.
    fake().clearCalls();
    map.begin();
    EXPECT_TRUE(called(c.clear));
    EXPECT_TRUE(called("setRenderTarget(0, 0)")) << "depth is drawn with no colour target";
    EXPECT_EQ(system::RenderDevice::get()->getBoundTarget(0), nullptr);
    EXPECT_EQ(system::RenderDevice::get()->getBoundDepthTarget(), map.depthTarget);
    map.end();
    map.destroy();
    EXPECT_EQ(map.depthTarget, nullptr);
    EXPECT_EQ(map.depthTexture, nullptr);
  }
  EXPECT_EQ(fake().liveResources(), live_);
}

TEST_F(ShadowRenderStateTest, AMapHoldsWhatItsDepthTargetAloneHolds) {
  for (std::uint32_t flags : {RenderTexture::kDepth24 | RenderTexture::kReadable, 0u, RenderTexture::kClearToZero}) {
    SCOPED_TRACE(flags);
    const std::uint32_t format = flags & RenderTexture::kDepth24 ? kFormatD24S8 : kFormatD16;
    rhw::RenderTarget* alone = rhw::createRenderTarget(64, 64, format, 0, 0x15 | (flags & RenderTexture::kReadable));
    ASSERT_NE(alone, nullptr);
    // Counted while the lone target is still alive, as the figure the map must match.
    const std::uint32_t held = fake().liveResources() - live_;
    alone->destroy();
    delete alone;
    RenderTexture map;
    ASSERT_TRUE(map.create(64, 64, flags));
    EXPECT_EQ(map.colorTarget, nullptr);
    EXPECT_EQ(fake().liveResources() - live_, held) << "no colour target is made";
    map.destroy();
  }
  EXPECT_EQ(fake().liveResources(), live_);
}

TEST_F(ShadowRenderStateTest, WithoutADepthTargetThereIsNoDepthTexture) {
  fake().script("createTexture", platform::gpu::ERR_OUTOFVIDEOMEMORY);
  RenderTexture map;
  EXPECT_FALSE(map.create(32, 32, RenderTexture::kDepth24));
  EXPECT_EQ(map.depthTarget, nullptr);
  EXPECT_EQ(map.depthTexture, nullptr);
  // Destroying a map whose creation failed must leave the count unchanged too.
  map.destroy();
  EXPECT_EQ(fake().liveResources(), live_);
}

}  // namespace
}  // namespace gfx
