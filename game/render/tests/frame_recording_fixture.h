/*
 * Runs the frame renderer against a device that logs its calls and turns one frame's log into a
 * short list of readable steps that a test can compare whole. A test picks its preset and options,
 * calls start, then render, which empties the log, draws a frame and hands the log to trace. The
 * source's requests and the drawn items arrive there as events marked with "~", and trace adds the
 * target bound at that point. The source holds plain pointers to items and materials that the
 * fixture owns, so these have to outlive the frames drawn.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "game/render/frame_render.h"
#include "game/render/render_settings.h"
#include "game/render/tests/fake_frame_source.h"
#include "game/tests/render_settings_fixture.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace orn::testing {

using Trace = std::vector<std::string>;

// Its hooks are empty, so materials made from it put no constants of their own into the device
// log.
class PlainShader : public gfx::Shader {
 public:
  PlainShader() : Shader(nullptr, 0, 0) {}
  void setCameraConstants(const gfx::Camera&, std::uint32_t) override {}
  void setObjectConstants(const gfx::SceneNode&, const gfx::Camera&, std::uint32_t) override {}
  void applyMaterial(const gfx::Material&, std::uint32_t) override {}
  void reservedOperation(void*, void*) override {}
};

inline void setOption(const char* name, std::int32_t value) {
  // Added only when not found, so a test can set the same option again; the "RHW" group has to
  // exist, which SetUp sees to.
  if (!vels::findOption(vels::findOptionGroup("RHW"), name, false)) vels::addIntOption("RHW", name);
  vels::writeIntOption("RHW", name, value);
}

// The frame renderer over the recording device with the built-in programs,
// the polygon renderer and the render settings, drawing what the fake
// source's layers hold: one named item in every list a level fills.
class FrameRecordingTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    vels::addOptionGroup("RHW");
    ASSERT_TRUE(gfx::system::initRenderCore());
    ASSERT_TRUE(gfx::MaterialSystem::create());
    ASSERT_TRUE(gfx::ShaderManager::create());
    gfx::ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(gfx::tex::DefaultTextures::create());
    ASSERT_TRUE(gfx::PolyRenderer::create());
    ASSERT_TRUE(game::RenderSettings::create());
    material_.reset(shader_.createMaterial());
    for (auto& m : water_) m.reset(shader_.createMaterial());
    for (int i = 0; i < 3; ++i) source_.waterMaterials[i] = water_[i].get();
    fillLayers();
  }
  void TearDown() override {
    // The reverse of SetUp's order, so that nothing loses what it was built on. This also runs
    // after tests that have already destroyed their renderer, so destroy has to cope with there
    // being none.
    FrameRender::destroy();
    game::RenderSettings::destroy();
    gfx::PolyRenderer::destroy();
    gfx::tex::DefaultTextures::destroy();
    gfx::ShaderManager::destroy();
    gfx::MaterialSystem::destroy();
    gfx::system::shutdownRenderCore();
    vels::destroyRegistry();
    RecordingRenderDeviceTest::TearDown();
  }

  // A preset of the type becomes current.
  void usePreset(std::int32_t type) {
    // The settings are handed the element's address, and a deque does not move its elements when
    // another is added at the end.
    presets_.push_back(rstest::preset(type));
    void* listener = nullptr;
    ASSERT_TRUE(game::RenderSettings::get()->OnDataImport(&presets_.back(), &listener));
    game::RenderSettings::get()->setRenderSetting(type);
    ASSERT_NE(game::RenderSettings::get()->currentPreset(), nullptr);
  }

  void start() {
    ASSERT_TRUE(FrameRender::create(&source_));
    fake().clearCalls();
  }
  FrameRender& frame() { return *FrameRender::get(); }

  // The pointer returned stays good as more items are made: nodes and items live in deques that
  // only grow at the end, and each entity has its own allocation, so the vector may move its
  // pointers freely.
  gfx::RenderItem* item(const std::string& name) {
    nodes_.emplace_back();
    nodes_.back().world.m[3][2] = 5;
    entities_.push_back(std::make_unique<NamedEntity>(source_, name));
    items_.emplace_back(&nodes_.back(), entities_.back().get(), material_.get());
    return &items_.back();
  }
  // One named item in each list a level fills, one caster.
  void fillLayers() {
    // Indexed by layer number up to kLayerCount, so a further layer needs a name here. The names
    // end up in the expected traces.
    const char* opaque[] = {"prop", "mesh", "separate", "water", "shore", "reflected", "refracted"};
    for (std::uint32_t layer = 0; layer < gfx::RenderBuckets::kLayerCount; ++layer)
      source_.layers[layer].opaque.push_back(item(opaque[layer]));
    for (std::uint32_t layer : {0u, 1u, 5u, 6u})
      source_.layers[layer].blended.push_back(item(std::string(opaque[layer]) + " glass"));
    source_.casters.push_back(item("caster"));
  }

  // The frame's steps: the source's requests and the items drawn as they
  // came, each draw with the target it went to (and the colour mask when not
  // all four channels), screen quads and, when asked, clears with theirs.
  Trace trace(bool clears = false) {
    std::map<std::uint32_t, std::string> names;
    // Keyed by the surface number the log prints. Targets that could not be made are null and get
    // no name.
    auto name = [&](const gfx::rhw::RenderTarget* t, const char* n) {
      if (t) names[t->surfaces->surface.value] = n;
    };
    name(frame().viewTarget(), "view");
    name(frame().sceneTarget(), "scene");
    name(frame().waterReflection(), "reflection");
    name(frame().waterRefraction(), "refraction");
    name(frame().quarterTarget(), "quarter");
    name(frame().radialTarget(), "radial");
    for (std::uint32_t i = 0; i < 4; ++i) name(frame().eighthTarget(i), ("eighth " + std::to_string(i)).c_str());
    name(frame().shadowMap().depthTarget, "shadow");
    name(gfx::system::RenderDevice::get()->getBackBuffer(), "back");
    Trace out;
    std::string target = "none";
    std::uint32_t mask = 15;
    // With the first slot empty the draws go to the depth target alone.
    bool depthOnly = false;
    auto targetName = [&](std::uint32_t value) {
      // A surface without a name shows as its number, such as "#12"; the count check keeps the
      // lookup from adding an empty name.
      return names.count(value) ? names[value] : "#" + std::to_string(value);
    };
    for (const std::string& call : fake().calls()) {
      std::uint32_t slot = 0, value = 0;
      if (std::sscanf(call.c_str(), "setRenderTarget(%u, %u)", &slot, &value) == 2 && slot == 0) {
        depthOnly = value == 0;
        target = depthOnly ? "none" : targetName(value);
      } else if (depthOnly && std::sscanf(call.c_str(), "setDepthStencilSurface(%u)", &value) == 1) {
        // Counts only when the depth surface is set after slot 0 was emptied, which is how "draw
        // caster > shadow" gets its target. With a colour target bound, a change of depth surface
        // leaves the name alone.
        target = value ? targetName(value) : "none";
      } else if (std::sscanf(call.c_str(), "setRenderState(COLORWRITEENABLE, %u)", &value) == 1) {
        mask = value;
      } else if (call.rfind("beginEvent(~", 0) == 0) {
        // Cuts the 12 characters of "beginEvent(~" and the closing bracket: "beginEvent(~draw
        // prop)" has 22, so 22 - 13 = 9 remain, "draw prop".
        std::string text = call.substr(12, call.size() - 13);
        if (text.rfind("draw ", 0) == 0) {
          text += " > " + target;
          if (mask != 15) text += " mask " + std::to_string(mask);
        }
        out.push_back(text);
      } else if (call.rfind("drawPrimitiveUP", 0) == 0 || call.rfind("drawPrimitiveRing", 0) == 0) {
        // These two calls stand for a screen quad whatever they draw; other draw calls add no step
        // and show only through their events.
        out.push_back("quad > " + target);
      } else if (clears && call.rfind("clear(", 0) == 0) {
        out.push_back("clear > " + target + " " + call.substr(6, call.size() - 7));
      }
    }
    return out;
  }

  Trace render(bool clears = false) {
    fake().clearCalls();
    frame().render();
    return trace(clears);
  }

  FakeFrameSource source_;
  // Declared before the materials it makes, so it is destroyed after them.
  PlainShader shader_;
  std::unique_ptr<gfx::Material> material_, water_[3];
  std::deque<gfx::SceneNode> nodes_;
  std::deque<gfx::RenderItem> items_;
  std::vector<std::unique_ptr<NamedEntity>> entities_;
  std::deque<game::RenderSettingsEIData> presets_;
};

}  // namespace orn::testing
