// The game in this process on the demo harbour, drawn by its frame renderer
// on llvmpipe: once the race runs and the start camera flies, a frame shows
// the level inside the 16:9 view and nothing outside it. With VEL_SAVE_FRAMES
// set to a folder the frame is saved there as harbour_frame.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/game/tests/in_process_game.h"
#include "app/start/application.h"
#include "app/vels/options.h"
#include "game/level/level.h"
#include "game/render/frame_render.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;

using gametest::kFrame;
constexpr int kRaceFrames = 30;

// What a target holds, as the back buffer is read.
gpu::testing::Image readTarget(const gfx::rhw::RenderTarget& target) {
  gpu::Device& device = *gfx::system::RenderDevice::get()->device;
  gpu::testing::Image image(target.width, target.height);
  gpu::SurfaceHandle copy;
  gpu::LockedRect locked{};
  gpu::SurfaceDesc desc{};
  if (device.getSurfaceDesc(target.surfaces->surface, &desc) != gpu::OK ||
      device.createOffscreenPlainSurface(target.width, target.height, desc.format, gpu::POOL_SYSTEMMEM, &copy) !=
          gpu::OK ||
      device.getRenderTargetData(target.surfaces->surface, copy) != gpu::OK ||
      device.lockRect(copy, &locked, gpu::LOCK_READONLY) != gpu::OK) {
    ADD_FAILURE() << "the target cannot be read";
    device.release(copy);
    return image;
  }
  for (std::uint32_t y = 0; y < target.height; ++y)
    std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, target.width * 4);
  device.unlockRect(copy);
  device.release(copy);
  return image;
}

TEST(HarbourFrameTest, TheRacingHarbourDrawsInsideTheViewWithBlackBarsAround) {
  orn::APPLICATION app;
  ASSERT_NO_FATAL_FAILURE(gametest::startOnMap(app, "harbour_frame_test", "harbour", nullptr, gametest::Screen::kFirstRun));
  game::Level* level = game::Level::get();
  // The start camera's first pose: the test starts the flight as a level
  // script does; without a car nothing advances it.
  ASSERT_TRUE(level->animCamera().exists());
  level->playAnimCamera();
  ASSERT_TRUE(level->animCamera().active());
  for (int frame = 0; frame < kRaceFrames; ++frame) app.Tick(kFrame);

  ASSERT_TRUE(orn::FrameRender::exists());
  // The view's image goes to the back buffer in its own 16:9 rectangle.
  vels::addOptionGroup("RHW");
  vels::addIntOption("RHW", "Aspect");
  vels::writeIntOption("RHW", "Aspect", 1);
  orn::FrameRender& renderer = *orn::FrameRender::get();
  gfx::system::DisplaySettings settings{};
  settings.kind = gfx::system::kFullSettings;
  gfx::system::RenderDevice::get()->getDisplaySettings(&settings);
  ASSERT_NE(renderer.viewTarget(), nullptr) << settings.width << " x " << settings.height;
  renderer.render();
  platform::gpu::testing::Image frame = gfx::testing::readBackBuffer(settings.width, settings.height);
  if (const char* folder = std::getenv("VEL_SAVE_FRAMES"); folder && *folder) {
    EXPECT_TRUE(platform::gpu::testing::writePng(std::string(folder) + "/harbour_frame.png", frame));
    EXPECT_TRUE(platform::gpu::testing::writePng(std::string(folder) + "/harbour_view.png",
                                                 readTarget(*renderer.viewTarget())));
  }

  const platform::gpu::Viewport view = renderer.rectangles().aspect;
  std::set<std::uint32_t> colours;
  std::uint32_t lit = 0, outside = 0;
  for (std::uint32_t y = 0; y < settings.height; ++y)
    for (std::uint32_t x = 0; x < settings.width; ++x) {
      const std::uint32_t rgb = frame.at(x, y) & 0xFFFFFF;
      const bool inside = x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
      if (!inside) {
        outside += rgb != 0;
        continue;
      }
      if (rgb != 0) ++lit;
      colours.insert(rgb);
    }
  EXPECT_EQ(outside, 0u) << "the bars stay black";
  EXPECT_GT(lit, view.width * view.height / 4) << "a quarter of the view at least shows the level";
  EXPECT_GT(colours.size(), 16u) << "the props, the road and the grass in their own shades";
  app.Shutdown();
}

}  // namespace
