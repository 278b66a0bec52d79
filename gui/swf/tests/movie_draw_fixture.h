/*
 * Starts the renderers, fonts and pick list that drawing a movie needs, and gives tests helpers to
 * make instances, draw them and read the picture back. An instance from make lives until TearDown.
 * For a single draw, frame does everything; tests that draw several movies or inspect pending
 * vertices call begin and end around their own renders.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/tests/render_device_fixture.h"
#include "gui/swf/movie_render.h"
#include "gui/swf/tests/movie_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace swftest {

using platform::gpu::testing::Image;

inline constexpr std::uint32_t kSize = 256;
inline constexpr std::uint32_t kClear = 0xFF000000;

// Movies loaded through the data-file loader and drawn on llvmpipe into a
// 256 x 256 back buffer, with the font library and the pick list.
class MovieDrawTest : public swftest::LoadedMovieTest {
 protected:
  void SetUp() override {
    LoadedMovieTest::SetUp();
    // The wrapper is needed because a fatal failure inside a helper ends only that helper; SetUp
    // would otherwise carry on without a device.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("movie test", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(true));
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    ASSERT_TRUE(swf::PickList::reserve());
    swf::PickList::clear();
  }
  void TearDown() override {
    // Instances go before the services they draw with, which then stop in the reverse of their
    // starting order.
    for (swf::MovieInstance* i : instances_) {
      i->release();
      delete i;
    }
    instances_.clear();
    swf::PickList::release();
    font3::FontLibrary::destroy();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
    LoadedMovieTest::TearDown();
  }

  swf::MovieInstance& make(const std::string& name, std::int32_t frame = 0) {
    auto* instance = new swf::MovieInstance;
    // Listed before loading, so TearDown frees it even when the load fails.
    instances_.push_back(instance);
    swf::FlashInstanceCreationData* record = load(name);
    // Not an ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(record && instance->init(record));
    if (swf::Movie* root = instance->rootMovie()) root->setCurrentFrame(instance->data(), frame);
    return *instance;
  }

  gfx::system::RenderDevice& rd() { return *gfx::system::RenderDevice::get(); }
  gfx::FastHUDRenderer& hud() { return *gfx::FastHUDRenderer::get(); }
  void begin() {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    font3::FontLibrary::get()->setScreenMode(rd().getViewport());
  }
  Image end() {
    // Submits the vertices still batched in the HUD renderer, which would otherwise be absent from
    // the picture read back.
    hud().flush();
    rd().endScene(0);
    return gfx::testing::readBackBuffer(kSize, kSize);
  }
  Image frame(swf::MovieInstance& instance, float x1 = 0, float y1 = 0, float x2 = 1, float y2 = 1) {
    begin();
    instance.render(x1, y1, x2, y2);
    return end();
  }

  std::vector<swf::MovieInstance*> instances_;
};


}  // namespace swftest
