#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gfx/device/render_device.h"
#include "platform/gpu/recording_device.h"

namespace gfx::testing {

// A render device made over the recording fake, its calls cleared after
// creation and its resource count kept to compare against.
class RecordingRenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(std::make_unique<platform::gpu::RecordingSystem>()));
    ASSERT_TRUE(system::RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
    fake().clearCalls();
    live_ = fake().liveResources();
  }
  void TearDown() override { system::RenderDevice::destroy(); }

  platform::gpu::RecordingDevice& fake() {
    return *static_cast<platform::gpu::RecordingDevice*>(system::RenderDevice::get()->device);
  }

  std::uint32_t live_ = 0;
};

}  // namespace gfx::testing
