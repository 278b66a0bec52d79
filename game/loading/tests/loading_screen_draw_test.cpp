// The loading screen's thread drawing on llvmpipe through the device's second
// context while the main thread makes and fills textures in its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "game/loading/tests/loading_screen_fixture.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/tests/render_device_fixture.h"

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;

// The frame as the frame renderer makes it while the screen shows: red
// first, which the screen's black covers.
class DrawingRenderer final : public gfx::system::IFrameRender {
 public:
  void render() override {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kRed, 1.0f, 0);
    if (game::loadingScreenShows()) game::LoadingScreen::get()->render();
    rd.endScene(0);
  }
};

// The "Sign": a white square in the middle of the screen.
void drawSign() {
  const gfx::HudInputVertex square[] = {{0.25f, 0.25f, 0, 0}, {0.75f, 0.25f, 1, 0}, {0.75f, 0.75f, 1, 1},
                                        {0.25f, 0.75f, 0, 1}};
  gfx::FastHUDRenderer::get()->drawTrianglesNormalized(square, 4, kWhite, nullptr, 0.0f, gfx::kPolyFan);
}

class LoadingScreenDrawTest : public loading_test::LoadingScreenFixture {
 protected:
  void SetUp() override {
    LoadingScreenFixture::SetUp();
    // llvmpipe's rasterizer threads synchronise in ways ThreadSanitizer does
    // not see; drawing on the calling threads leaves its reports to ours.
    setenv("LP_NUM_THREADS", "0", 1);
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("loading screen test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    widget().onRender = &drawSign;
  }
  void TearDown() override {
    game::LoadingScreen::destroy();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
    LoadingScreenFixture::TearDown();
  }

  DrawingRenderer drawing;
};

TEST_F(LoadingScreenDrawTest, TheThreadShowsTheSignOnBlackWhileTheMainThreadUploads) {
  writeScreen("common/lscreen.sbf", 1);
  ASSERT_TRUE(game::LoadingScreen::create());
  settle();
  ASSERT_EQ(screen().getWidget(), &widget());

  gpu::Device& device = *gfx::system::RenderDevice::get()->device;
  gpu::TextureHandle texture;
  int frames = 0;
  for (int round = 0; round < 400 && frames < 5; ++round) {
    if (texture) device.release(texture);
    ASSERT_EQ(device.createTexture(64, 64, 0, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture), gpu::OK);
    std::vector<std::uint32_t> texels(64 * 64, 0xFF000000u | static_cast<std::uint32_t>(round));
    ASSERT_EQ(device.loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, texels.data(), 64 * 4), gpu::OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
    frames = widget().renders;
  }
  ASSERT_GE(frames, 5) << "the thread drew";
  Image image;
  {
    std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
    image = gfx::testing::readBackBuffer(kWidth, kHeight);
  }
  for (auto [x, y] : {std::pair{0u, 0u}, {kWidth - 1, 0u}, {0u, kHeight - 1}, {kWidth - 1, kHeight - 1}})
    EXPECT_EQ(image.at(x, y), 0xFF000000u) << x << "," << y << " is black, not the frame's red";
  EXPECT_EQ(image.at(kWidth / 2, kHeight / 2), kWhite) << "the sign over the black";
  device.release(texture);
}

}  // namespace
