/*
 * Checks how render targets are created, refused, lost and restored, using a device that records
 * its calls and can be told to fail. A test scripts the failures, asks for a target and then reads
 * the creation calls from the log and the number of live resources. Comparing that number with
 * live_, taken before the test's own targets exist, shows whether a failed or dropped target gave
 * everything back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tex/texture.h"
#include "gfx/tests/recording_render_device.h"
#include "platform/gpu/recording_device.h"

namespace gfx::rhw {
namespace {

namespace gpu = platform::gpu;

class RenderTargetTest : public testing::RecordingRenderDeviceTest {
 protected:
  // Keeps just the creation calls, in the order they were made, so that other device traffic does
  // not disturb the comparisons.
  std::vector<std::string> creations() {
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("create", 0) == 0) out.push_back(c);
    return out;
  }
  static void drop(RenderTarget* t) {
    t->destroy();
    delete t;
  }
  static std::string texture(std::uint32_t format, std::uint32_t usage = gpu::USAGE_DEPTHSTENCIL) {
    return "createTexture(8, 8, 1, 0x" + std::to_string(usage) + ", " + std::to_string(format) + ", 0)";
  }
};

TEST_F(RenderTargetTest, FormatIndicesMapToDeviceFormats) {
  EXPECT_EQ(toD3DFormat(0), gpu::FMT_A8R8G8B8);
  EXPECT_EQ(toD3DFormat(3), gpu::FMT_G16R16);
  EXPECT_EQ(toD3DFormat(7), gpu::FMT_A16B16G16R16F);
  EXPECT_EQ(toD3DFormat(11), gpu::FMT_A2R10G10B10);
  EXPECT_EQ(toD3DFormat(15), gpu::FMT_D24S8);
  EXPECT_EQ(toD3DFormat(16), gpu::FMT_D16);
  EXPECT_EQ(toD3DFormat(17), gpu::FMT_UNKNOWN);
}

TEST_F(RenderTargetTest, BadRequestsGiveNullAndLeaveNothingBehind) {
  const struct {
    std::uint32_t format, multisample, flags;
  } cases[] = {
      {17, 0, 0},                                    // past the table
      {0xFFFFFFFF, 0, kTargetTexture},               // far past it
      {0, 3, 0},                                     // unknown multisample setting
      {0, 3, kTargetTexture},                        //
      {15, 1, kTargetTexture},                       // multisampled depth texture
      {16, 2, kTargetTexture | kTargetDepthTexture}  //
  };
  for (const auto& c : cases) {
    EXPECT_EQ(createRenderTarget(8, 8, c.format, c.multisample, c.flags), nullptr) << c.format << " " << c.multisample;
    // Checked after each refusal, so a surface or texture left over is pinned to the request that
    // made it.
    EXPECT_EQ(fake().liveResources(), live_);
  }
  EXPECT_EQ(win32::DeviceLostHandler::count(), 2u) << "only the device's own targets";
}

TEST_F(RenderTargetTest, DepthTexturesTakeTheFirstReadableFormat) {
  // Each row refuses the first few texture creations and names the format that must then succeed.
  // Index 15 tries INTZ, RAWZ, DF24, so two refusals lead to DF24. Index 16 tries DF16 first, and
  // one refusal sends it to the second pass, which begins with INTZ.
  const struct {
    std::uint32_t format;
    int refusals;
    gpu::Format made;
  } cases[] = {
      {15, 0, gpu::FMT_INTZ},
      {16, 0, gpu::FMT_DF16},
      {15, 2, gpu::FMT_DF24},  // no INTZ nor RAWZ
      {16, 1, gpu::FMT_INTZ},  // no DF16: the second pass starts over at the top
  };
  for (const auto& c : cases) {
    fake().clearCalls();
    fake().script("createTexture", gpu::ERR_NOTAVAILABLE, c.refusals);
    RenderTarget* t = createRenderTarget(8, 8, c.format, 0, kTargetTexture | kTargetDepthTexture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(creations().back(), texture(c.made)) << c.format << " " << c.refusals;
    EXPECT_EQ(t->format, c.format) << "the record keeps the requested index";
    ASSERT_NE(t->getTextureObject(), nullptr);
    EXPECT_EQ(tex::getDeviceTexture(t->getTextureObject()), t->surfaces->texture);
    drop(t);
    EXPECT_EQ(fake().liveResources(), live_);
  }
}

TEST_F(RenderTargetTest, NoReadableDepthFormatFails) {
  // Seven refusals use up both passes for index 15: INTZ, RAWZ and DF24 in the first, then the
  // same three and DF16 in the second. With one refusal fewer, the last DF16 would be made.
  fake().script("createTexture", gpu::ERR_NOTAVAILABLE, 7);
  EXPECT_EQ(createRenderTarget(8, 8, 15, 0, kTargetTexture | kTargetDepthTexture), nullptr);
  EXPECT_EQ(creations(), (std::vector<std::string>{texture(gpu::FMT_INTZ), texture(gpu::FMT_RAWZ),
                                                   texture(gpu::FMT_DF24), texture(gpu::FMT_INTZ),
                                                   texture(gpu::FMT_RAWZ), texture(gpu::FMT_DF24),
                                                   texture(gpu::FMT_DF16)}));
  EXPECT_EQ(fake().liveResources(), live_);
}

TEST_F(RenderTargetTest, MultisampledColourTargetsResolveIntoASeparateTexture) {
  // Multisample setting 1 reaches the device as 2, on a surface of format 21, A8R8G8B8; the
  // texture that is sampled is a second, single-sampled resource.
  RenderTarget* t = createRenderTarget(8, 8, 0, 1, kTargetTexture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(creations(), (std::vector<std::string>{"createRenderTarget(8, 8, 21, 2)",
                                                   texture(gpu::FMT_A8R8G8B8, gpu::USAGE_RENDERTARGET)}));
  drop(t);

  fake().clearCalls();
  // The surface is made before the texture, so a texture failure leaves a finished surface to be
  // released.
  fake().script("createTexture", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(createRenderTarget(8, 8, 0, 2, kTargetTexture), nullptr);
  EXPECT_EQ(fake().liveResources(), live_) << "the surface goes with the texture that failed";
}

TEST_F(RenderTargetTest, TargetsComeBackAfterALossWithTheirShape) {
  RenderTarget* plain = createRenderTarget(8, 8, 16, 0, 0);
  RenderTarget* sampled = createRenderTarget(8, 8, 4, 0, kTargetTexture);
  ASSERT_TRUE(plain && sampled);
  // The loss frees the device's own targets too, hence 0 live resources and not live_. The
  // RenderTarget objects survive with their format and size, from which the reset rebuilds them.
  EXPECT_EQ(win32::DeviceLostHandler::onDeviceLost(), 0);
  EXPECT_FALSE(sampled->surfaces->surface);
  EXPECT_FALSE(tex::getDeviceTexture(sampled->getTextureObject()));
  EXPECT_EQ(fake().liveResources(), 0u);
  fake().clearCalls();
  EXPECT_EQ(win32::DeviceLostHandler::onDeviceReset(), 0);
  EXPECT_TRUE(sampled->surfaces->surface);
  EXPECT_EQ(tex::getDeviceTexture(sampled->getTextureObject()), sampled->surfaces->texture);
  std::vector<std::string> made = creations();
  EXPECT_EQ(made.size(), 3u);  // the depth buffer, then the two in the order they were made
  EXPECT_EQ(made[1], "createDepthStencilSurface(8, 8, 80, 0)");
  EXPECT_EQ(made[2], texture(gpu::FMT_R16F, gpu::USAGE_RENDERTARGET));
  // The plain target accounts for one resource and the sampled one for two, its texture and the
  // surface that belongs to it.
  EXPECT_EQ(fake().liveResources(), live_ + 3);
  drop(plain);
  drop(sampled);
}

TEST_F(RenderTargetTest, ARestoreThatFailsStopsTheWalk) {
  RenderTarget* first = createRenderTarget(8, 8, 0, 0, 0);
  RenderTarget* second = createRenderTarget(8, 8, 0, 0, 0);
  ASSERT_TRUE(first && second);
  win32::DeviceLostHandler::onDeviceLost();
  // The refusal hits the first target. The reset then reports 1 and the second target is left
  // without a surface as well; both must still accept destroy() in that state.
  fake().script("createRenderTarget", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(win32::DeviceLostHandler::onDeviceReset(), 1);
  EXPECT_FALSE(first->surfaces->surface);
  EXPECT_FALSE(second->surfaces->surface);
  drop(first);
  drop(second);
}

}  // namespace
}  // namespace gfx::rhw
