#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "game/render/frame_render.h"
#include "game/render/render_settings.h"
#include "game/render/tests/fake_frame_source.h"
#include "game/tests/render_settings_fixture.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/post/post_passes.h"
#include "gfx/rhw/render_target.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tests/scene_frame.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "scene/hdl_import.h"

namespace gfx::testing {
// In the test's source that includes gfx/tests/stb_decoder.h.
bool readPng(const std::string& path, platform::gpu::testing::Image* out);
}  // namespace gfx::testing

namespace orn::testing {

namespace gpu = platform::gpu;

// The drawn frame's scene: the textured box lit by the sun on the ground
// plane (the renderer tests' own), given to the frame renderer as a level's
// opaque layer with the box as the one shadow caster, under a lighting
// preset of "settingType" 2 whose sun is the scene's. The view is drawn
// straight (no post effects) unless a test turns them on, and shown in the
// "Aspect" viewport.
class FrameDrawTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kGuiColour = 0xFF20E040;

  void start(std::uint32_t width, std::uint32_t height, bool postEffects = false) {
    width_ = width;
    height_ = height;
    tables_ = std::make_unique<gfx::testing::DataTables>();
    ASSERT_TRUE(tables_->create());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("frame draw", width, height));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    scene_ = std::make_unique<gfx::testing::SceneFrame>();
    std::string error;
    ASSERT_TRUE(scene_->start(SCENE_FRAME_DATA "/scene_frame.xml", &error)) << error;
    ASSERT_TRUE(vels::createRegistry());
    vels::addOptionGroup("RHW");
    option("Aspect", 1);
    option("PostprocessQuality", postEffects ? 0 : 1);
    ASSERT_TRUE(game::RenderSettings::create());
    preset_ = rstest::preset(2);
    preset_.xzAngDirectLightDirection0 = 200;
    preset_.yAngDirectLightDirection0 = -50;
    preset_.shadowCamNearPlane = -0.5f;
    preset_.shadowCamFarPlane = 30;
    preset_.shadowSideback = 2;
    preset_.badShadowsSmooth = 0;
    void* listener = nullptr;
    ASSERT_TRUE(game::RenderSettings::get()->OnDataImport(&preset_, &listener));
    game::RenderSettings::get()->setRenderSetting(2);
    game::RenderSettings::get()->getLightDirection(sun_);
    ASSERT_LT(sun_.y, -0.5f) << "the sun shines down";
    for (gfx::Material* m : {scene_->groundMaterial.get(), scene_->boxMaterial.get()})
      m->setVector4ByName("SunDirection", sun_);

    source_.logging = false;
    source_.layers[0].opaque = {&scene_->groundItem, &scene_->boxItem};
    caster_ = gfx::RenderItem(&scene_->boxNode, scene_->boxMesh.loadedEntity, scene_->casterMaterial.get());
    source_.casters = {&caster_};
    source_.sceneHandlers = [this] { drawGui(); };
    ASSERT_TRUE(FrameRender::create(&source_));
    setCamera(source_.cameras[0], {3.2f, 7.5f, -6.5f, 0}, {-0.2f, 0.0f, 0.4f, 0}, frame().getViewAspect());
  }

  void stop() {
    FrameRender::destroy();
    game::RenderSettings::destroy();
    vels::destroyRegistry();
    if (guiMaterial_) gfx::system::destroyPostMaterial(guiMaterial_);
    guiMaterial_ = nullptr;
    if (white_ && gfx::tex::DefaultTextures::exists()) gfx::tex::DefaultTextures::get()->destroyTexture(white_);
    white_ = nullptr;
    if (scene_) scene_->stop();
    scene_.reset();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
    tables_.reset();
    source_ = FakeFrameSource();
    gui_ = false;
  }
  void TearDown() override { stop(); }

  static void option(const char* name, std::int32_t value) {
    if (!vels::findOption(vels::findOptionGroup("RHW"), name, false)) vels::addIntOption("RHW", name);
    vels::writeIntOption("RHW", name, value);
  }

  FrameRender& frame() { return *FrameRender::get(); }

  static void setCamera(gfx::Camera& c, math::Vector4 at, math::Vector4 target, float aspect) {
    c.setNearPlane(0.5f);
    c.setFarPlane(60.0f);
    c.setFov(0.9f);
    c.setAspect(aspect);
    c.setPosition(at);
    c.lookAt(target, {0, 1, 0, 0});
  }

  // View 1 looks at the box from its other side; both with the halves' aspect.
  void setSplitCameras() {
    const float aspect = frame().getViewAspect();
    setCamera(source_.cameras[0], {3.2f, 7.5f, -6.5f, 0}, {-0.2f, 0.0f, 0.4f, 0}, aspect);
    setCamera(source_.cameras[1], {-4.0f, 6.0f, 6.0f, 0}, {-0.2f, 0.5f, 0.4f, 0}, aspect);
  }

  // One frame; the back buffer as it stands before the present.
  gpu::testing::Image draw() {
    frame().render();
    gpu::testing::Image image = gfx::testing::readBackBuffer(width_, height_);
    gfx::system::RenderDevice::get()->present();
    return image;
  }

  // What a single-sample colour target holds.
  static gpu::testing::Image readTarget(const gfx::rhw::RenderTarget& target) {
    gpu::Device& device = *gfx::system::RenderDevice::get()->device;
    gpu::testing::Image image(target.width, target.height);
    gpu::SurfaceHandle copy;
    gpu::LockedRect locked{};
    if (device.createOffscreenPlainSurface(target.width, target.height, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM,
                                          &copy) != gpu::OK ||
        device.getRenderTargetData(target.surfaces->surface, copy) != gpu::OK ||
        device.lockRect(copy, &locked, gpu::LOCK_READONLY) != gpu::OK) {
      ADD_FAILURE() << "the target cannot be read";
      device.release(copy);
      return image;
    }
    for (std::uint32_t y = 0; y < target.height; ++y)
      std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch,
                  target.width * 4);
    device.unlockRect(copy);
    device.release(copy);
    return image;
  }

  // A band across the middle of the GUI viewport, in one colour.
  void drawGui() {
    if (gui_) drawRectangle(kGuiColour, 0.25f, 0.45f, 0.75f, 0.55f);
  }

  // A rectangle of one colour over fractions of the viewport, neither tested against depth nor writing it.
  void drawRectangle(std::uint32_t argb, float left, float top, float right, float bottom) {
    if (!white_) {
      const std::uint32_t texel = 0xFFFFFFFF;
      white_ = gfx::tex::DefaultTextures::get()->registry.createTexture(1, 1, &texel, "flat white");
    }
    if (!guiMaterial_) guiMaterial_ = gfx::system::makePostMaterial("PolyRenderer");
    ASSERT_NE(guiMaterial_, nullptr);
    const math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    guiMaterial_->setMatrixArray(guiMaterial_->getParamIndex("Transform"), &identity, 1);
    guiMaterial_->setTexture(guiMaterial_->getParamIndex("PolyTexture"), white_);
    gfx::drawScreenQuad(guiMaterial_, argb, left, top, right, bottom, 0, 0, 1, 1);
  }

  static void save(const gpu::testing::Image& image, const char* name) {
    const char* folder = std::getenv("VEL_SAVE_FRAMES");
    if (!folder || !*folder) return;
    // Opaque, so that what the frame shows can be looked at.
    gpu::testing::Image opaque = image;
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000;
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_TRUE(gpu::testing::writePng(path, opaque)) << path;
  }

  // The stored reference of that name, within the tolerance per colour channel,
  // leaving out its silhouettes: the camera's basis is normalised by the
  // processor's square-root estimate, which differs between makers in the last
  // bit, and that may move an edge by a pixel.
  static ::testing::AssertionResult matchesReference(const gpu::testing::Image& image, const char* name,
                                                     int tolerance) {
    gpu::testing::Image reference;
    const std::string path = std::string(FRAME_DRAW_DATA) + "/" + name + ".png";
    if (!gfx::testing::readPng(path, &reference)) return ::testing::AssertionFailure() << "no reference image " << path;
    if (reference.width != image.width || reference.height != image.height)
      return ::testing::AssertionFailure() << path << " is " << reference.width << " x " << reference.height;
    const std::vector<bool> edges = silhouettes(reference);
    return gpu::testing::colourMatches(image, reference, tolerance, &edges);
  }

  // The pixels of which a neighbour differs by more than a shading step in a colour channel.
  static std::vector<bool> silhouettes(const gpu::testing::Image& image) {
    constexpr int kEdgeStep = 24;
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    std::vector<bool> edge(image.pixels.size(), false);
    auto differ = [&](std::uint32_t a, std::uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > kEdgeStep)
          return true;
      return false;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int dy = -1; dy <= 1 && !edge[y * w + x]; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (differ(image.pixels[y * w + x], image.pixels[ny * w + nx])) {
              edge[y * w + x] = true;
              break;
            }
          }
    return edge;
  }

  // What "fullBlur" of that size makes of the rectangle of the image, texels clamped to it.
  static gpu::testing::Image fullBlurOf(const gpu::testing::Image& image, const platform::gpu::Viewport& v,
                                        float size) {
    gpu::testing::Image out = image;
    auto at = [&](int x, int y, int shift) {
      x = std::clamp(x, static_cast<int>(v.x), static_cast<int>(v.x + v.width) - 1);
      y = std::clamp(y, static_cast<int>(v.y), static_cast<int>(v.y + v.height) - 1);
      return static_cast<float>(image.at(x, y) >> shift & 0xFF) / 255.0f;
    };
    for (std::uint32_t y = v.y; y < v.y + v.height; ++y)
      for (std::uint32_t x = v.x; x < v.x + v.width; ++x) {
        std::uint32_t argb = image.at(x, y) & 0xFF000000;
        for (int shift : {0, 8, 16}) {
          float around = 0;
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
              if (i || j) around += at(static_cast<int>(x) + i, static_cast<int>(y) + j, shift);
          const float c = std::clamp(size * at(x, y, shift) + (1 - size) / 8 * around, 0.0f, 1.0f);
          argb |= static_cast<std::uint32_t>(std::lround(c * 255)) << shift;
        }
        out.at(x, y) = argb;
      }
    return out;
  }

  std::uint32_t width_ = 0, height_ = 0;
  std::unique_ptr<gfx::testing::DataTables> tables_;
  std::unique_ptr<gfx::testing::SceneFrame> scene_;
  game::RenderSettingsEIData preset_{};
  math::Vector4 sun_ = {0, 0, 0, 0};
  FakeFrameSource source_;
  gfx::RenderItem caster_;
  bool gui_ = false;
  gfx::Material* guiMaterial_ = nullptr;
  gfx::tex::win32::Texture* white_ = nullptr;
};

}  // namespace orn::testing
