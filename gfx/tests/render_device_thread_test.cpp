#include <gtest/gtest.h>

#include <thread>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/device_lost_resource.h"
#include "gfx/device/render_device.h"
#include "platform/gpu/recording_device.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

class Counter : public win32::IDeviceLostResource {
 public:
  int onDeviceLost() override { return ++lost, 0; }
  int onDeviceReset() override { return ++restored, 0; }
  int lost = 0, restored = 0;
};

TEST(RenderDeviceThreadTest, OnlyTheOwnerThreadRunsTheCycle) {
  ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(std::make_unique<gpu::RecordingSystem>()));
  system::RenderDevice& rd = *system::RenderDevice::get();
  ASSERT_TRUE(rd.create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
  {
    Counter counter;
    rd.device->provokeContextLoss();
    std::thread other([&rd] { EXPECT_EQ(rd.present(), gpu::ERR_DEVICELOST); });
    other.join();
    EXPECT_EQ(counter.lost, 0) << "another thread presents and counts the frame, nothing more";
    EXPECT_EQ(rd.getFrameCount(), 1u);
    rd.present();
    EXPECT_EQ(counter.lost, 1);
    EXPECT_EQ(counter.restored, 1);
    EXPECT_FALSE(win32::DeviceLostHandler::isDeviceLost());
  }
  system::RenderDevice::destroy();
}

}  // namespace
}  // namespace gfx
