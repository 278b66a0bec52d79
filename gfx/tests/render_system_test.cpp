/*
 * Runs the game's start-up, frames and shutdown without a display and checks the graphics side
 * from outside. The tests that call Init share one path: the fixture prepares the environment,
 * Init brings up the device and the singletons built on it, Tick or the separate render steps
 * produce frames, and Shutdown takes them down again. One test instead builds the window, render
 * system and default textures by hand to see the HUD fail. Presented frames are measured by the
 * device's frame counter, against a value read just before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/start/application.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/vels/options.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "gfx/tex/texture_item_importer.h"
#include "gfx/material/material_system.h"
#include "gfx/system/render_system.h"
#include "game/loading/loading_screen.h"
#include "gfx/system/screenshot.h"
#include "platform/window/window.h"
#include "gfx/tests/stb_decoder.h"

namespace gfx::system {
namespace {

// Joins the end-frame collection through its base constructor. Each call overwrites framesSeen
// with the device's current frame count, so after several frames it holds what the last call saw.
// The handler reads the device, so the device must exist whenever it runs.
struct EndFrameCounter : ornp::HDL_END_FRAME {
  int calls = 0;
  std::uint32_t framesSeen = 0;
  EndFrameCounter() : ornp::HDL_END_FRAME(ornp::getEndFrameCollection()) {}
  void OnEndFrame() override {
    ++calls;
    framesSeen = RenderDevice::get()->getFrameCount();
  }
};

// The start-up shows the loading screen, which holds the main loop's frames
// back until a level's script hides it; these tests hide it the same way.
void hideLoadingScreen() {
  if (::game::LoadingScreen* screen = ::game::LoadingScreen::get()) screen->setVisible(false);
}

// The game's start-up, headless.
class GameRenderTest : public ::testing::Test {
 protected:
  // All of this must precede Init. The offscreen driver spares the need for a display, and the new
  // configuration folder makes each test a first run, with no options left by an earlier one.
  // mkdtemp replaces the X characters in place, so the folder is stored after the call.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "velrender-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(GameRenderTest, StartsTheDevicePresentsEachFrameAndShutsItDown) {
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
  ASSERT_TRUE(RenderDevice::exists());
  EXPECT_TRUE(geo::VertexLayoutSupport::exists());
  EXPECT_TRUE(isRenderCoreReady());
  ASSERT_TRUE(VertexDeclarationCache::exists());
  EXPECT_TRUE(RenderState::exists());
  ASSERT_TRUE(tex::DefaultTextures::exists());
  EXPECT_TRUE(tex::DefaultTextures::get()->white->deviceTexture);
  ASSERT_TRUE(tex::TextureItemImporter::exists());
  EXPECT_EQ(sbf2::findImportHandler("TexItem"), tex::TextureItemImporter::get());
  EXPECT_TRUE(MaterialSystem::exists()) << "the global shader values come with the render system";
  ASSERT_TRUE(ShaderManager::exists());
  EXPECT_EQ(ShaderManager::get()->count(), kBuiltinShaderOrderCount) << "the step after the render system registers them";
  EXPECT_NE(ShaderManager::get()->findShader("PolyRenderer"), nullptr);
  DisplaySettings s{};
  s.kind = kFullSettings;
  RenderDevice::get()->getDisplaySettings(&s);
  EXPECT_EQ(s.vsync, 3);
  // A first run: the chosen mode (whatever the driver offers) is written with the qualities at 0.
  EXPECT_GE(s.width, 640u);
  EXPECT_GE(s.height, 480u);
  // Starts at -1 so that an option which was never written cannot pass the check for 0 or more.
  std::int32_t resolution = -1;
  EXPECT_TRUE(vels::getIntOption("RHW", "Resolution", &resolution));
  EXPECT_GE(resolution, 0);
  struct Written {
    const char* name;
    std::int32_t value;
  } written[] = {{"XResolution", static_cast<std::int32_t>(s.width)},
                 {"YResolution", static_cast<std::int32_t>(s.height)},
                 {"BPP", 32},
                 {"VsyncQuality", 0},
                 {"ShadowsQuality", 0},
                 {"AntialiasingQuality", 0},
                 {"TexturesQuality", 0}};
  for (const Written& w : written) {
    std::int32_t value = -1;
    EXPECT_TRUE(vels::getIntOption("RHW", w.name, &value)) << w.name;
    EXPECT_EQ(value, w.value) << w.name;
  }
  ASSERT_TRUE(hasRootSceneNode());
  hideLoadingScreen();
  {
    // The scope ends the counter and the node before Shutdown, which removes the root node and the
    // device they use.
    EndFrameCounter counter;
    SceneNode node;
    // The translation sits in the last row, so with a root that adds no offset the node's
    // world.m[3][2] must come out as 7.
    node.setLocalMatrix({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}});
    node.attachTo(rootSceneNode(), true);
    std::uint32_t before = RenderDevice::get()->getFrameCount();
    for (int i = 0; i < 3; ++i) app.Tick(0.01f);
    // The end-frame handlers run once a frame, inside the render step, before its present.
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(RenderDevice::get()->getFrameCount(), before + 3);
    // If the count was 10 before the loop, the third handler call sees 12 and the present after it
    // makes 13. Seeing 13 here would mean that the handlers ran after the present.
    EXPECT_EQ(counter.framesSeen, before + 2);
    EXPECT_EQ(node.worldValid, 1) << "the frame updates the world from the root";
    EXPECT_EQ(node.world.m[3][2], 7.0f);
    node.detach();
  }
  app.Shutdown();
  EXPECT_FALSE(hasRootSceneNode());
  EXPECT_FALSE(RenderDevice::exists());
  EXPECT_FALSE(ShaderManager::exists());
  EXPECT_FALSE(isRenderCoreReady());
  EXPECT_FALSE(VertexDeclarationCache::exists());
  EXPECT_FALSE(RenderState::exists());
  EXPECT_FALSE(geo::VertexLayoutSupport::exists());
  EXPECT_FALSE(tex::DefaultTextures::exists());
  EXPECT_FALSE(tex::TextureItemImporter::exists());
  EXPECT_FALSE(MaterialSystem::exists());
}

TEST_F(GameRenderTest, TheWindowTakesTheDeviceSizeUnlessNoWindowIsAsked) {
  for (const char* line : {"brakkon2 -no_exception_handler -nowindow", "brakkon2 -no_exception_handler"}) {
    orn::APPLICATION app;
    ASSERT_TRUE(app.Init(line));
    DisplaySettings s{};
    s.kind = kFullSettings;
    RenderDevice::get()->getDisplaySettings(&s);
    int w = 0, h = 0;
    platform::window::mainWindowSize(&w, &h);
    // The expected window follows from the command line: with -nowindow it keeps the fixed start
    // size and is not full screen, otherwise it takes the device's size and is.
    bool hidden = std::string(line).find("-nowindow") != std::string::npos;
    EXPECT_EQ(w, hidden ? gprj::kMainWindowWidth : static_cast<int>(s.width)) << line;
    EXPECT_EQ(h, hidden ? gprj::kMainWindowHeight : static_cast<int>(s.height)) << line;
    // The device reports full-screen mode in both runs, even when the window itself stays hidden
    // at its own size.
    EXPECT_EQ(s.windowed, 0) << line;
    EXPECT_EQ(platform::window::isMainWindowFullScreen(), !hidden) << line;
    app.Shutdown();
  }
}

// The polygon and line renderers right after the built-in shaders, the HUD once the default textures exist.
TEST_F(GameRenderTest, TheImmediateRenderersStartAndStopWithTheGame) {
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
  ASSERT_TRUE(PolyRenderer::exists());
  EXPECT_NE(PolyRenderer::get()->getDefaultMaterial(), nullptr);
  ASSERT_TRUE(LineRenderer::exists());
  EXPECT_NE(LineRenderer::get()->material, nullptr);
  ASSERT_TRUE(FastHUDRenderer::exists());
  EXPECT_NE(FastHUDRenderer::get()->getMaterial(), nullptr);
  // A frame that draws through the HUD and flushes.
  const HudInputVertex quad[4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {8, 8, 1, 1}, {0, 8, 0, 1}};
  // The corners run around an 8 by 8 square, as a fan needs: vertices 0, 1, 2 form one triangle
  // and 0, 2, 3 the other.
  FastHUDRenderer::get()->drawTriangles(quad, 4, 0xFFFFFFFF, nullptr, 0, kPolyFan);
  EXPECT_EQ(FastHUDRenderer::get()->flush(), platform::gpu::OK);
  app.Tick(0.01f);
  app.Shutdown();
  EXPECT_FALSE(FastHUDRenderer::exists());
  EXPECT_FALSE(LineRenderer::exists());
  EXPECT_FALSE(PolyRenderer::exists());
  EXPECT_FALSE(RenderDevice::exists());
}

// Without its shader the HUD cannot start (the game's start-up stops there).
TEST_F(GameRenderTest, TheHudCannotStartWithoutItsShader) {
  // Builds by hand just what the HUD needs apart from its shader: startup() does not register the
  // built-in shaders, a later step of the game does. Creating the renderer therefore succeeds and
  // init() is what fails.
  ASSERT_TRUE(platform::window::createMainWindow("hud", gprj::kMainWindowWidth, gprj::kMainWindowHeight));
  RenderSystemParams params;
  ASSERT_TRUE(startup(params));
  ASSERT_TRUE(tex::DefaultTextures::create());
  ASSERT_TRUE(FastHUDRenderer::create());
  EXPECT_FALSE(FastHUDRenderer::get()->init());
  // A renderer whose init failed must still be destroyed, and the rest goes down in the reverse
  // order of its creation.
  FastHUDRenderer::destroy();
  tex::DefaultTextures::destroy();
  shutdown();
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
}

// The render steps draw and present only while the render core is ready; the
// end-frame handlers run every frame all the same.
TEST_F(GameRenderTest, TheRenderStepsPresentOnlyWhileTheCoreIsReady) {
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
  hideLoadingScreen();
  {
    EndFrameCounter counter;
    SceneNode node;
    node.setLocalMatrix({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}});
    node.attachTo(rootSceneNode(), true);
    // A mode other than the default makes the reset by BeginRender visible.
    RenderState::get()->setCullMode(CULL_CLOCKWISE);
    std::uint32_t before = RenderDevice::get()->getFrameCount();
    app.BeginRender();
    EXPECT_EQ(RenderState::get()->cullMode(), CULL_NONE) << "the begin step resets the render state";
    app.RenderAndPresent();
    EXPECT_EQ(RenderDevice::get()->getFrameCount(), before + 1);
    node.detach();
    // While the loading screen draws, the steps do nothing at all.
    orn::setRenderHold(+[] { return true; });
    // Under the hold even the end-frame handlers are skipped: the frame count stays at before + 1
    // and the counter at 1.
    app.BeginRender();
    app.RenderAndPresent();
    // The hold must be lifted before the core is shut down, or it would hide what the missing core
    // does: handlers still run, giving 2 calls, but nothing is presented.
    orn::setRenderHold(nullptr);
    EXPECT_EQ(RenderDevice::get()->getFrameCount(), before + 1);
    EXPECT_EQ(counter.calls, 1);
    shutdownRenderCore();
    app.BeginRender();
    app.RenderAndPresent();
    EXPECT_EQ(RenderDevice::get()->getFrameCount(), before + 1) << "no present without the core";
    EXPECT_EQ(counter.calls, 2);
  }
  app.Shutdown();
}

// Screenshots of a cleared back buffer, read back by an outside decoder.
TEST_F(GameRenderTest, AScreenshotHoldsTheClearedBackBuffer) {
  orn::APPLICATION app;
  ASSERT_TRUE(app.Init("brakkon2 -no_exception_handler -nowindow"));
  std::filesystem::path previous = std::filesystem::current_path();
  // The screenshot names are relative, so the working directory decides where the files land; the
  // fixture's folder also gets them deleted.
  std::filesystem::current_path(folder_);
  DisplaySettings settings{};
  settings.kind = kFullSettings;
  RenderDevice::get()->getDisplaySettings(&settings);
  RenderDevice::get()->clear(1, 0xFF2040C0, 1.0f, 0);
  // The results are kept and asserted only after the directory is restored and the game is shut
  // down, because a failed ASSERT returns at once and would skip both. The extension follows the
  // format, so "shot.png" saved as JPEG becomes shot.jpg, and a null name yields a file starting
  // with screenshot_.
  bool bmp = saveScreenshot("shot", kScreenshotBmp);
  bool jpg = saveScreenshot("shot.png", kScreenshotJpeg);
  bool timed = saveScreenshot(nullptr, kScreenshotBmp);
  std::filesystem::current_path(previous);
  app.Shutdown();
  ASSERT_TRUE(bmp);
  ASSERT_TRUE(jpg);
  ASSERT_TRUE(timed);

  struct Case {
    const char* file;
    // The bitmap must match exactly; JPEG is lossy, so each channel may be off by up to 6.
    int tolerance;
  } cases[] = {{"shot.bmp", 0}, {"shot.jpg", 6}};
  for (const Case& c : cases) {
    std::string path = folder_ + "/" + c.file;
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr) << c.file << ": " << stbi_failure_reason();
    EXPECT_EQ(w, static_cast<int>(settings.width));
    EXPECT_EQ(h, static_cast<int>(settings.height));
    // Byte offsets of the first pixel, one near the middle and the last, at three bytes each. For
    // 640 by 480 they are 0, 461439 and 921597. The clear colour 0xFF2040C0 has alpha on top, so
    // red is 0x20.
    for (int at : {0, (w * h / 2 + w / 3) * 3, (w * h - 1) * 3}) {
      EXPECT_NEAR(rgb[at], 0x20, c.tolerance) << c.file << " " << at;
      EXPECT_NEAR(rgb[at + 1], 0x40, c.tolerance) << c.file << " " << at;
      EXPECT_NEAR(rgb[at + 2], 0xC0, c.tolerance) << c.file << " " << at;
    }
    stbi_image_free(rgb);
  }
  int named = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder_))
    if (e.path().filename().string().rfind("screenshot_", 0) == 0 && e.path().extension() == ".bmp") ++named;
  EXPECT_EQ(named, 1);
}

}  // namespace
}  // namespace gfx::system
