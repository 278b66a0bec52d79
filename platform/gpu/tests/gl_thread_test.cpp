#include <gtest/gtest.h>

#include <thread>

#include "platform/gpu/device.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;

class GlThreadTest : public gpu::testing::GpuTest {};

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

}  // namespace
