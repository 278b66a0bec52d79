/*
 * Checks the fake device and system that stand in for a real GPU. The device writes each call down
 * as text, remembers the states set, and can be told to fail a call or lose its context, after
 * which it follows the lost, not reset, reset sequence. Handles are counted, so the tests also
 * check when a resource really goes away.
 */
#include "platform/gpu/recording_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace gpu = platform::gpu;
using ::testing::ElementsAre;

TEST(RecordingDevice, LogsEachCallWithItsNames) {
  gpu::RecordingDevice d;
  d.setRenderState(gpu::RS_CULLMODE, gpu::CULL_CW);
  d.setSamplerState(257, gpu::SAMP_MINFILTER, gpu::TEXF_LINEAR);
  float c[4] = {1, 0.5f, 0, 2};
  d.setVertexShaderConstantF(32, c, 1);
  // State names are logged as words, but their values stay numbers.
  EXPECT_THAT(d.calls(), ElementsAre("setRenderState(CULLMODE, 2)", "setSamplerState(257, MINFILTER, 2)",
                                     "setVertexShaderConstantF(32, {1 0.5 0 2}, 1)"));
  EXPECT_EQ(d.renderState(gpu::RS_CULLMODE), gpu::CULL_CW);
  EXPECT_EQ(d.samplerState(257, gpu::SAMP_MINFILTER), gpu::TEXF_LINEAR);
  // Each register holds four floats, so register 32's second component sits at 32 * 4 + 1 = 129.
  EXPECT_EQ(d.vertexConstantsF()[32 * 4 + 1], 0.5f);
}

TEST(RecordingDevice, ScriptedResultsComeInOrderThenTheNormalOne) {
  gpu::RecordingDevice d;
  // The last argument is how many calls get the scripted result.
  d.script("present", gpu::ERR_DEVICELOST, 2);
  EXPECT_EQ(d.present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(d.present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(d.present(), gpu::OK);
}

TEST(RecordingDevice, ResetRefusesWhileTheDefaultPoolHoldsResources) {
  gpu::RecordingDevice d;
  gpu::SurfaceHandle target;
  ASSERT_EQ(d.createRenderTarget(16, 16, gpu::FMT_A8R8G8B8, gpu::MULTISAMPLE_NONE, &target), gpu::OK);
  // The managed buffer stays alive through the whole test to show that only default-pool resources
  // block a reset.
  gpu::BufferHandle managed;
  ASSERT_EQ(d.createVertexBuffer(64, 0, gpu::POOL_MANAGED, &managed), gpu::OK);
  d.provokeContextLoss();
  EXPECT_EQ(d.present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(d.testCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  gpu::PresentParameters p;
  p.width = 320;
  p.height = 200;
  EXPECT_EQ(d.reset(p), gpu::ERR_INVALIDCALL);
  // Releasing the render target is all that changes between the refused reset and the accepted
  // one.
  d.release(target);
  EXPECT_EQ(d.reset(p), gpu::OK);
  EXPECT_EQ(d.present(), gpu::OK);
  gpu::Viewport v;
  d.getViewport(&v);
  EXPECT_EQ(v.width, 320u);
}

TEST(RecordingDevice, ALevelSurfaceIsOneCountedSurface) {
  gpu::RecordingDevice d;
  gpu::TextureHandle t;
  // Zero levels asks for the full chain: 8x4, 4x2, 2x1, 1x1, so four.
  ASSERT_EQ(d.createTexture(8, 4, 0, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8, gpu::POOL_DEFAULT, &t), gpu::OK);
  EXPECT_EQ(d.getLevelCount(t), 4u);
  gpu::SurfaceHandle a, b, c;
  ASSERT_EQ(d.getSurfaceLevel(t, gpu::CUBEMAP_FACE_POSITIVE_X, 1, &a), gpu::OK);
  ASSERT_EQ(d.getSurfaceLevel(t, gpu::CUBEMAP_FACE_POSITIVE_X, 1, &b), gpu::OK);
  // Both requests return the same handle but each adds a reference, so it takes two releases to
  // end it.
  EXPECT_EQ(a, b);
  gpu::SurfaceDesc desc;
  d.getSurfaceDesc(a, &desc);
  EXPECT_EQ(desc.width, 4u);
  EXPECT_EQ(desc.height, 2u);
  // A plain texture has just the first face.
  EXPECT_EQ(d.getSurfaceLevel(t, gpu::CUBEMAP_FACE_NEGATIVE_X, 1, &c), gpu::ERR_INVALIDCALL);
  d.release(a);
  EXPECT_EQ(d.getSurfaceDesc(b, &desc), gpu::OK);
  d.release(b);
  EXPECT_EQ(d.getSurfaceDesc(b, &desc), gpu::ERR_INVALIDCALL);
  d.release(t);
  EXPECT_EQ(d.liveResources(), 0u);
}

TEST(RecordingDevice, SystemRefusesTheBehavioursItIsToldTo) {
  gpu::RecordingSystem s;
  s.refusedBehaviours = {gpu::kCreateHardwareVertexProcessing | gpu::kCreateMultithreaded};
  std::unique_ptr<gpu::Device> device;
  EXPECT_EQ(s.createDevice(gpu::kCreateHardwareVertexProcessing | gpu::kCreateMultithreaded, {}, &device),
            gpu::ERR_NOTAVAILABLE);
  // Sharing the multithreaded flag with the refused entry is not enough; the whole combination
  // must match.
  EXPECT_EQ(s.createDevice(gpu::kCreateSoftwareVertexProcessing | gpu::kCreateMultithreaded, {}, &device), gpu::OK);
  EXPECT_NE(device, nullptr);
  EXPECT_THAT(s.calls, ElementsAre("createDevice(0x44, 0, 0)", "createDevice(0x24, 0, 0)"));
}

}  // namespace
