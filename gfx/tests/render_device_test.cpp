#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/device_lost_resource.h"
#include "gfx/device/render_device.h"
#include "gfx/device/render_device_impl.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/recording_device.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using system::DisplaySettings;
using system::RenderDevice;

constexpr DisplaySettings kSettings = {1, 64, 48, 0.0f, 32, 1, 1, 0};

class RenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = std::make_unique<gpu::RecordingSystem>();
    system_ = system.get();
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(std::move(system)));
  }
  void TearDown() override {
    RenderDevice::destroy();
    EXPECT_EQ(win32::DeviceLostHandler::count(), 0u);
    if (win32::DeviceLostHandler::isDeviceLost()) win32::DeviceLostHandler::onDeviceReset();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }
  gpu::RecordingDevice& fake() { return *static_cast<gpu::RecordingDevice*>(rd().device); }
  bool logged(const std::string& call) const {
    const auto& calls = static_cast<gpu::RecordingDevice*>(RenderDevice::get()->device)->calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  std::size_t count(const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& c : fake().calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  gpu::RecordingSystem* system_ = nullptr;
};

TEST_F(RenderDeviceTest, FallsBackToSoftwareVertexProcessing) {
  system_->refusedBehaviours = {0x44};
  ASSERT_TRUE(rd().create(kSettings));
  EXPECT_EQ(system_->calls, (std::vector<std::string>{"createDevice(0x44, 64, 48)", "createDevice(0x24, 64, 48)"}));
}

TEST_F(RenderDeviceTest, FailsWhenNeitherVertexProcessingWorks) {
  system_->refusedBehaviours = {0x44, 0x24};
  EXPECT_FALSE(rd().create(kSettings));
  EXPECT_EQ(rd().device, nullptr);
  EXPECT_EQ(rd().getBackBuffer(), nullptr);
}

TEST_F(RenderDeviceTest, CreateWrapsTheBackBufferAndMakesADepthTexture) {
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* back = rd().getBackBuffer();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->origin, rhw::RenderTarget::kOriginBackBuffer);
  EXPECT_EQ(back->width, 64u);
  rhw::RenderTarget* depth = rd().getDepthBuffer();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags, 3u);
  EXPECT_TRUE(logged("createTexture(64, 48, 1, 0x2, " + std::to_string(gpu::FMT_INTZ) + ", 0)"));
  DisplaySettings s{};
  s.kind = 1;
  rd().getDisplaySettings(&s);
  EXPECT_FLOAT_EQ(s.aspectRatio, 64.0f / 48.0f);
  EXPECT_EQ(win32::DeviceLostHandler::head(), back) << "the back buffer is first in the list";
}

TEST_F(RenderDeviceTest, TheDepthBufferFallsBackToAPlainSurface) {
  // No readable depth format at all: three tries for the index, then four for any.
  system_->onCreate = [](gpu::RecordingDevice& d) { d.script("createTexture", gpu::ERR_NOTAVAILABLE, 7); };
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* depth = rd().getDepthBuffer();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags, 0u);
  EXPECT_EQ(depth->getTextureObject(), nullptr);
  EXPECT_EQ(fake().calls().back(), "createDepthStencilSurface(64, 48, 75, 0)");
}

TEST_F(RenderDeviceTest, WithoutAnyDepthBufferScenesBindNoDepth) {
  system_->onCreate = [](gpu::RecordingDevice& d) {
    d.script("createTexture", gpu::ERR_NOTAVAILABLE, 7);
    d.script("createDepthStencilSurface", gpu::ERR_OUTOFVIDEOMEMORY);
  };
  ASSERT_TRUE(rd().create(kSettings));
  EXPECT_EQ(rd().getDepthBuffer(), nullptr);
  rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
  EXPECT_TRUE(logged("setDepthStencilSurface(0)"));
  rd().endScene(0);
  EXPECT_EQ(rd().present(), gpu::OK);
}

TEST_F(RenderDeviceTest, DisplaySettingsFillTheCallersKind) {
  DisplaySettings settings = kSettings;
  settings.vsync = 2;
  settings.window = 77;
  ASSERT_TRUE(rd().create(settings));
  DisplaySettings full{};
  full.kind = 1;
  rd().getDisplaySettings(&full);
  EXPECT_EQ(full.width, 64u);
  EXPECT_EQ(full.vsync, 2);
  EXPECT_EQ(full.windowed, 1);
  EXPECT_EQ(full.window, 77u);

  DisplaySettings shortRecord{};
  shortRecord.kind = 5;
  shortRecord.windowed = 9;
  shortRecord.window = 1234;
  rd().getDisplaySettings(&shortRecord);
  EXPECT_EQ(shortRecord.kind, 0);
  EXPECT_EQ(shortRecord.height, 48u);
  EXPECT_EQ(shortRecord.bitsPerPixel, 32);
  EXPECT_EQ(shortRecord.vsync, 2);
  EXPECT_EQ(shortRecord.windowed, 9) << "the short record ends before the windowed flag";
  EXPECT_EQ(shortRecord.window, 1234u);
}

TEST_F(RenderDeviceTest, VsyncKindsBecomeSwapIntervals) {
  ASSERT_TRUE(rd().create(kSettings));
  const struct {
    std::int32_t vsync;
    std::uint32_t interval;
  } cases[] = {{0, gpu::PRESENT_INTERVAL_IMMEDIATE}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 0}, {-1, 0}};
  for (const auto& c : cases) {
    DisplaySettings s = kSettings;
    s.vsync = c.vsync;
    ASSERT_TRUE(rd().reset(s)) << c.vsync;
    EXPECT_TRUE(logged("reset(64, 48, " + std::to_string(c.interval) + ", 1)")) << c.vsync;
  }
}

TEST_F(RenderDeviceTest, AResetToANewSizeResizesOnlyTheDefaultTargets) {
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* other = rhw::createRenderTarget(16, 16, 0, 0, rhw::kTargetTexture);
  ASSERT_NE(other, nullptr);
  std::uint32_t live = fake().liveResources();
  DisplaySettings s = kSettings;
  s.width = 100;
  s.height = 50;
  s.aspectRatio = 1.5f;  // the caller's own, kept as given
  ASSERT_TRUE(rd().reset(s));
  EXPECT_EQ(rd().getBackBuffer()->width, 100u);
  EXPECT_EQ(rd().getDepthBuffer()->height, 50u);
  EXPECT_EQ(other->width, 16u);
  EXPECT_TRUE(logged("createTexture(100, 50, 1, 0x2, " + std::to_string(gpu::FMT_INTZ) + ", 0)"));
  EXPECT_EQ(fake().liveResources(), live);
  DisplaySettings got{};
  got.kind = 1;
  rd().getDisplaySettings(&got);
  EXPECT_FLOAT_EQ(got.aspectRatio, 1.5f);
  other->destroy();
  delete other;
}

TEST_F(RenderDeviceTest, AFailedResetLeavesTheResourcesReleased) {
  ASSERT_TRUE(rd().create(kSettings));
  fake().script("reset", gpu::ERR_DEVICELOST);
  EXPECT_FALSE(rd().reset(kSettings));
  EXPECT_TRUE(win32::DeviceLostHandler::isDeviceLost());
  EXPECT_FALSE(rd().getDepthBuffer()->surfaces->surface);
}

// Counts what the cycle does to it.
class Counter : public win32::IDeviceLostResource {
 public:
  int onDeviceLost() override { return ++lost, 0; }
  int onDeviceReset() override { return ++restored, 0; }
  int lost = 0, restored = 0;
};

TEST_F(RenderDeviceTest, PresentRunsTheCycleOnceAndRestoresOnlyAfterASuccessfulReset) {
  ASSERT_TRUE(rd().create(kSettings));
  Counter counter;
  std::uint32_t live = fake().liveResources();
  fake().provokeContextLoss();
  // The new context cannot be made for two presents.
  fake().script("reset", gpu::ERR_DEVICELOST, 2);
  EXPECT_EQ(rd().present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(rd().present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(counter.lost, 1) << "lost twice releases once";
  EXPECT_EQ(counter.restored, 0) << "nothing is restored while the reset fails";
  EXPECT_TRUE(win32::DeviceLostHandler::isDeviceLost());
  EXPECT_EQ(fake().liveResources(), 0u);

  EXPECT_EQ(rd().present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(counter.restored, 1);
  EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost());
  EXPECT_EQ(fake().liveResources(), live);
  EXPECT_EQ(rd().present(), gpu::OK);
  EXPECT_EQ(counter.lost, 1);
  EXPECT_EQ(rd().getFrameCount(), 4u);
}

TEST_F(RenderDeviceTest, AResolveTheDeviceRefusesFallsBackFromLinearToPointToNoFilter) {
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* msaa = rhw::createRenderTarget(32, 16, 0, 1, rhw::kTargetTexture);
  ASSERT_NE(msaa, nullptr);
  // Copies refused before one succeeds, and the filters tried in turn.
  const struct {
    int refused;
    std::vector<unsigned> filters;
  } cases[] = {{0, {gpu::TEXF_LINEAR}},
               {1, {gpu::TEXF_LINEAR, gpu::TEXF_POINT}},
               {2, {gpu::TEXF_LINEAR, gpu::TEXF_POINT, gpu::TEXF_NONE}},
               {3, {gpu::TEXF_LINEAR, gpu::TEXF_POINT, gpu::TEXF_NONE}}};
  for (const auto& c : cases) {
    for (bool endOfScene : {true, false}) {
      fake().clearCalls();
      if (c.refused) fake().script("stretchRect", gpu::ERR_INVALIDCALL, c.refused);
      if (endOfScene) {
        rd().beginScene(msaa, rd().getDepthBuffer());
        rd().endScene(0);
      } else {
        msaa->resolve(msaa->getTextureObject(), 0);
      }
      std::vector<unsigned> filters;
      for (const std::string& call : fake().calls())
        if (call.rfind("stretchRect(", 0) == 0) filters.push_back(call[call.size() - 2] - '0');
      EXPECT_EQ(filters, c.filters) << c.refused << (endOfScene ? " at the end of a scene" : " by resolve");
    }
  }
  msaa->destroy();
  delete msaa;
}

TEST_F(RenderDeviceTest, ScenesBindTheirTargetsAndResolveMultisampledOnes) {
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* msaa = rhw::createRenderTarget(32, 16, 0, 1, rhw::kTargetTexture);
  ASSERT_NE(msaa, nullptr);
  const struct {
    std::uint32_t flags;
    bool lost;
    bool resolves;
  } cases[] = {{0, false, true}, {1, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    fake().clearCalls();
    rd().beginScene(msaa, rd().getDepthBuffer());
    EXPECT_EQ(rd().getBoundTarget(0), msaa);
    EXPECT_EQ(rd().getBoundDepthTarget(), rd().getDepthBuffer());
    EXPECT_TRUE(logged("setViewport(0, 0, 32, 16, 0, 1)"));
    if (c.lost) win32::DeviceLostHandler::onDeviceLost();
    rd().endScene(c.flags);
    EXPECT_EQ(count("stretchRect("), c.resolves ? 1u : 0u) << c.flags << c.lost;
    EXPECT_EQ(rd().getBoundTarget(0), nullptr);
    EXPECT_EQ(rd().getBoundDepthTarget(), nullptr);
    EXPECT_TRUE(logged("setDepthStencilSurface(0)"));
    EXPECT_TRUE(logged("endScene()"));
    if (c.lost) win32::DeviceLostHandler::onDeviceReset();
  }
  msaa->destroy();
  delete msaa;
}

TEST_F(RenderDeviceTest, ADepthSceneBindsItsDepthTargetAloneAndCoversIt) {
  ASSERT_TRUE(rd().create(kSettings));
  rhw::RenderTarget* depth = rhw::createRenderTarget(40, 24, kFormatD24S8, 0, rhw::kTargetTexture);
  ASSERT_NE(depth, nullptr);
  const std::string surface = std::to_string(depth->surfaces->surface.value);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A colour scene before it leaves its target in the first slot.
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().endScene(0);
    fake().clearCalls();
    rd().beginDepthScene(depth);
    EXPECT_TRUE(logged("beginScene()"));
    EXPECT_TRUE(logged("setRenderTarget(0, 0)"));
    EXPECT_TRUE(logged("setDepthStencilSurface(" + surface + ")"));
    EXPECT_TRUE(logged("setViewport(0, 0, 40, 24, 0, 1)"));
    EXPECT_EQ(rd().getBoundTarget(0), nullptr);
    EXPECT_EQ(rd().getBoundDepthTarget(), depth);
    gpu::SurfaceHandle bound{};
    EXPECT_EQ(fake().getRenderTarget(0, &bound), gpu::ERR_NOTAVAILABLE) << "no colour target is bound";
    rd().endScene(0);
    EXPECT_EQ(rd().getBoundDepthTarget(), nullptr);
    EXPECT_EQ(count("stretchRect("), 0u);
  }
  fake().clearCalls();
  rd().beginDepthScene(nullptr);
  EXPECT_TRUE(fake().calls().empty()) << "a depth scene needs its depth target";
  depth->destroy();
  delete depth;
}

TEST_F(RenderDeviceTest, ClearPassesTheLowBitsOnly) {
  ASSERT_TRUE(rd().create(kSettings));
  rd().clear(0xFF, 0x11223344, 0.5f, 0x1FF);
  EXPECT_TRUE(logged("clear(7, 0x11223344, 0.5, 255)"));
}

void collect(void* user, const system::DisplayMode& mode) {
  static_cast<std::vector<system::DisplayMode>*>(user)->push_back(mode);
}

TEST_F(RenderDeviceTest, ModesAtTheDesktopRateThatPassTheChecksAreListed) {
  system_->desktop = {1024, 768, 60, gpu::FMT_X8R8G8B8};
  system_->modes = {{800, 600, 60, gpu::FMT_X8R8G8B8}, {800, 600, 75, gpu::FMT_X8R8G8B8},
                    {1280, 720, 60, gpu::FMT_X8R8G8B8}};
  std::vector<system::DisplayMode> modes;
  rd().enumDisplayModes(collect, &modes);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1].width, 1280u);
  EXPECT_FLOAT_EQ(modes[1].aspectRatio, 1280.0f / 720.0f);
  EXPECT_EQ(modes[1].bitsPerPixel, 32u);
  system::DisplayMode desktop = rd().getDesktopMode();
  EXPECT_EQ(desktop.width, 1024u);

  modes.clear();
  system_->refusedFormats = {gpu::FMT_D24S8};
  rd().enumDisplayModes(collect, &modes);
  EXPECT_TRUE(modes.empty());
}

}  // namespace
}  // namespace gfx
