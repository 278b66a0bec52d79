#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/thread_contexts.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;

class GlThreadTest : public gpu::testing::GpuTest {
 protected:
  void SetUp() override {
    // llvmpipe's rasterizer threads synchronise in ways ThreadSanitizer does
    // not see; drawing on the calling threads leaves its reports to ours.
    setenv("LP_NUM_THREADS", "0", 1);
    GpuTest::SetUp();
  }
};

// The loading screen renders on a thread of its own while the main thread waits.
TEST_F(GlThreadTest, AnotherThreadRendersOnceTheFirstLetsGo) {
  device().releaseCurrent();
  bool drawn = false;
  std::thread other([&] {
    if (!device().makeCurrent()) return;
    device().clear(gpu::CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    useColorProgram();
    device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    drawQuad(-1, 1, 1, 0, 0xFF0000FF);
    drawn = device().present() == gpu::OK;
    device().releaseCurrent();
  });
  other.join();
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(device().makeCurrent());
  EXPECT_TRUE(matches(readBackBuffer(), halves(0xFF0000FF, 0xFFFF0000), 0));
}

// The loading screen's thread draws through a second context while the main
// thread goes on making and filling textures in its own; the two draw in turn.
TEST_F(GlThreadTest, ASecondContextDrawsWhileTheFirstUploads) {
  gpu::ThreadContexts* contexts = gpu::threadContexts(&device());
  ASSERT_NE(contexts, nullptr);
  ASSERT_TRUE(contexts->prepareSharedContext());
  std::mutex renderLock;
  constexpr int kFrames = 12;
  std::vector<bool> framesRight;
  std::thread other([&] {
    if (!contexts->makeSharedContextCurrent()) return;
    for (int i = 0; i < kFrames; ++i) {
      std::lock_guard<std::mutex> lock(renderLock);
      device().clear(gpu::CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
      useColorProgram();
      device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
      drawQuad(-1, 1, 1, 0, 0xFF000000);
      bool presented = device().present() == gpu::OK;
      framesRight.push_back(presented && matches(readBackBuffer(), halves(0xFF000000, 0xFFFF0000), 0));
    }
    contexts->releaseSharedContext();
  });
  gpu::TextureHandle last;
  for (std::uint32_t i = 0; i < 40; ++i) {
    if (last) device().release(last);
    ASSERT_EQ(device().createTexture(4, 4, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &last), gpu::OK);
    std::vector<std::uint32_t> texels(16, 0xFF000000 | i << 8);
    ASSERT_EQ(device().loadLevel(last, gpu::CUBEMAP_FACE_POSITIVE_X, 0, texels.data(), 16), gpu::OK);
  }
  other.join();
  EXPECT_EQ(framesRight, std::vector<bool>(kFrames, true));

  std::lock_guard<std::mutex> lock(renderLock);
  useTextureProgram(last);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  drawQuad(-1, 1, 1, -1, 0xFFFFFFFF);
  ASSERT_EQ(device().present(), gpu::OK) << "the device's own thread presents again";
  EXPECT_TRUE(matches(readBackBuffer(), halves(0xFF002700, 0xFF002700), 0)) << "the last upload, drawn by its own context";
}

}  // namespace
