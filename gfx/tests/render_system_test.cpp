#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game/orn/application.h"
#include "app/ornp/hdl_end_frame.h"
#include "gfx/device/render_device.h"
#include "gfx/system/render_system.h"

namespace gfx::system {
namespace {

struct EndFrameCounter : ornp::HDL_END_FRAME {
  int calls = 0;
  std::uint32_t framesSeen = 0;
  EndFrameCounter() : ornp::HDL_END_FRAME(ornp::getEndFrameCollection()) {}
  void OnEndFrame() override {
    ++calls;
    framesSeen = RenderDevice::get()->getFrameCount();
  }
};

// The game's start-up with the render step installed as the executable does, headless.
class GameRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "velrender-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    gprj::APPLICATION_BASE::ClearSubsystemEntries();
    ASSERT_TRUE(gprj::APPLICATION_BASE::AddSubsystemEntry(renderSystemEntry()));
  }
  void TearDown() override {
    gprj::APPLICATION_BASE::ClearSubsystemEntries();
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(GameRenderTest, StartsTheDevicePresentsEachFrameAndShutsItDown) {
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
  ASSERT_TRUE(RenderDevice::exists());
  DisplaySettings s{};
  s.kind = kFullSettings;
  RenderDevice::get()->getDisplaySettings(&s);
  EXPECT_EQ(s.vsync, 3);
  {
    EndFrameCounter counter;
    std::uint32_t before = RenderDevice::get()->getFrameCount();
    for (int i = 0; i < 3; ++i) app.Tick(0.01f);
    // The end-frame handlers run once a frame, inside the render step, before its present.
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(RenderDevice::get()->getFrameCount(), before + 3);
    EXPECT_EQ(counter.framesSeen, before + 2);
  }
  app.Shutdown();
  EXPECT_FALSE(RenderDevice::exists());
}

}  // namespace
}  // namespace gfx::system
