#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/render/frame_source.h"
#include "gfx/device/render_device.h"
#include "gfx/queue/render_bucket_list.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/render_item.h"

namespace orn::testing {

// Everything the frame asks of the game, answered from fields a test sets.
// With `logging` each request is told to the device as an event marked "~"
// (the recording fake keeps them in its call order; GL ignores them), so a
// test sees the frame's steps among the device's own calls.
class FakeFrameSource : public FrameSource {
 public:
  struct Layer {
    std::vector<gfx::RenderItem*> opaque, blended;
  };

  bool logging = true;
  bool loading = false, split = false, horizontal = false, standbyFlag = false, hud = true, wide = false,
       forcedBlur = false;
  float scale = 1.0f;
  float blurAmounts[2] = {1.5f, 2.5f};
  float radialBlurs[2] = {0, 0};
  float slowMotion = 0;
  math::Vector4 slowMotionA = {0, 0, 0, 0}, slowMotionB = {0, 0, 0, 0};
  gfx::Camera cameras[2];
  // What the water's cameras become; the scene camera when not `waterCameras`.
  bool waterCameras = false;
  gfx::Camera reflection, refraction;
  gfx::Material* waterMaterials[3] = {};
  Layer layers[gfx::RenderBuckets::kLayerCount];
  std::vector<gfx::RenderItem*> casters;
  // Drawn where the render-scene handlers draw, and last in the scene pass.
  std::function<void()> sceneHandlers, sceneDraw;
  // The textures the last water-surface call was given.
  const gfx::tex::Texture* reflectionTexture = nullptr;
  const gfx::tex::Texture* refractionTexture = nullptr;

  // The text, with the number after it when one is given; nothing is made
  // while not logging, so that a frame loop can count allocations.
  void note(const char* text, int number = -1) const {
    if (!logging || !gfx::system::RenderDevice::exists()) return;
    std::string marked = std::string("~") + text;
    if (number >= 0) marked += " " + std::to_string(number);
    gfx::system::RenderDevice::get()->device->beginEvent(marked.c_str());
    gfx::system::RenderDevice::get()->device->endEvent();
  }

  bool loadingScreenVisible() const override { return loading; }
  bool splitScreen() const override { return split; }
  bool horizontalSplit() const override { return horizontal; }
  bool standby() const override { return standbyFlag; }
  bool hudShown() const override { return hud; }
  bool wideShadows() const override { return wide; }
  bool forcedScreenBlur() const override { return forcedBlur; }
  float renderScale() const override { return scale; }
  float radialBlur(std::uint32_t view) const override { return radialBlurs[view & 1]; }
  float slowMotionWeight() const override { return slowMotion; }
  bool slowMotionColours(math::Vector4& a, math::Vector4& b) const override {
    a = slowMotionA;
    b = slowMotionB;
    return true;
  }

  void viewCamera(std::uint32_t view, gfx::Camera& out) override {
    note("camera", static_cast<int>(view));
    out = cameras[view & 1];
  }
  void fillBuckets(const gfx::Camera&, std::uint32_t view, gfx::RenderBuckets& buckets,
                   gfx::RenderBucketList& casterList) override {
    note("fill", static_cast<int>(view));
    for (std::uint32_t layer = 0; layer < gfx::RenderBuckets::kLayerCount; ++layer) {
      for (gfx::RenderItem* item : layers[layer].opaque) buckets.getOpaqueList(layer)->add(item);
      for (gfx::RenderItem* item : layers[layer].blended) buckets.getBlendedList(layer)->add(item);
    }
    for (gfx::RenderItem* item : casters) casterList.add(item, 0, false);
  }
  void uploadSceneConstants() override { note("upload"); }
  void renderGrass(std::uint32_t pass, const gfx::Camera&, std::uint32_t) override {
    note("grass", static_cast<int>(pass));
  }
  void renderRubbish(const gfx::Camera&, std::uint32_t) override { note("rubbish"); }
  void renderSuns(const gfx::Camera&, std::uint32_t) override { note("suns"); }
  void renderEffects(const gfx::Camera&) override {
    note("effects");
    if (sceneDraw) sceneDraw();
  }
  float reflectionBlur(std::uint32_t pass) const override {
    note("blur amount", static_cast<int>(pass));
    return blurAmounts[pass & 1];
  }
  void reflectionCamera(gfx::Camera& out, const gfx::Camera& scene) override {
    out = waterCameras ? reflection : scene;
  }
  void refractionCamera(gfx::Camera& out, const gfx::Camera& scene) override {
    out = waterCameras ? refraction : scene;
  }
  gfx::Material* waterMaterial(WaterMaterial which) override { return waterMaterials[which]; }
  void drawWaterSurfaces(gfx::RenderBuckets&, std::uint32_t view, const gfx::RenderItemList*,
                         const gfx::RenderItemList*, const gfx::Camera&, const gfx::Camera&, const gfx::Camera&,
                         const gfx::tex::Texture* reflectionMap, const gfx::tex::Texture* refractionMap) override {
    note("water surfaces", static_cast<int>(view));
    reflectionTexture = reflectionMap;
    refractionTexture = refractionMap;
  }
  // Layer 0 with the viewport it is drawn in.
  void renderFader(std::int32_t layer) override {
    if (layer != 0 || !logging || !gfx::system::RenderDevice::exists()) return note("fader", layer);
    const platform::gpu::Viewport v = gfx::system::RenderDevice::get()->getViewport();
    char text[64];
    std::snprintf(text, sizeof text, "fader 0 at %u %u %u %u", v.x, v.y, v.width, v.height);
    note(text);
  }
  void renderOverlay(const gfx::Camera&, std::uint32_t view) override { note("overlay", static_cast<int>(view)); }
  void renderLoadingScreen() override { note("loading screen"); }
  void renderFlashViewers() override { note("flash viewers"); }
  void renderTextureStubs() override { note("texture stubs"); }
  void renderMinimap() override { note("minimap"); }
  void renderSceneHandlers() override {
    note("scene handlers");
    if (sceneHandlers) sceneHandlers();
  }
  void renderTrophiesHud() override { note("trophies"); }
  void clearGuiInput() override { note("gui input cleared"); }
};

// An entity that draws nothing and tells the source its name each time.
class NamedEntity : public gfx::RenderEntity {
 public:
  NamedEntity(const FakeFrameSource& source, std::string name) : source_(source), name_("draw " + std::move(name)) {}
  void render(const gfx::SceneNode*, const gfx::Camera&) override { source_.note(name_.c_str()); }

 private:
  const FakeFrameSource& source_;
  std::string name_;
};

}  // namespace orn::testing
