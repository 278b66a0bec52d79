#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/game/orn/render_lock.h"
#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_timer.h"
#include "game/loading/load_state.h"
#include "game/loading/loading_screen.h"
#include "game/ports/widgets.h"
#include "game/records/described_importers.h"
#include "gfx/post/frame_render.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace loading_test {

// A root widget whose handlers sit in the global collections, writing down
// what is asked of it. The thread calls it under the render lock; so does
// the test when it reads.
class TestWidget final : public game::ports::Widget {
 public:
  static constexpr std::uint32_t kOrder = 500;

  struct Render final : gprj::HDL_RENDER_SCN {
    Render() : HDL_RENDER_SCN(kOrder) {}
  };
  struct Timer final : ornp::HDL_TIMER {
    Timer() : HDL_TIMER(kOrder, ornp::getTimerCollection()) {}
  };

  bool isRoot() const override { return true; }
  gprj::HDL_RENDER_SCN* renderHandler() override { return &render_; }
  ornp::HDL_TIMER* timerHandler() override { return &timer_; }
  void setVisible(bool visible) override { shown = visible; }
  void update(float seconds) override {
    updates.push_back(seconds);
    if (onUpdate) onUpdate();
  }
  void render() override {
    ++renders;
    if (onRender) onRender();
  }

  bool shown = false;
  std::vector<float> updates;
  int renders = 0;
  void (*onUpdate)() = nullptr;
  void (*onRender)() = nullptr;

 private:
  Render render_;
  Timer timer_;
};

// The widget system: "Sign" when it has one.
class TestWidgets final : public game::ports::Widgets {
 public:
  game::ports::Widget* create(const char* prototype) override {
    created.push_back(prototype);
    return hasSign && std::string(prototype) == "Sign" ? &widget : nullptr;
  }
  void release(game::ports::Widget*) override { ++released; }

  bool hasSign = true;
  std::vector<std::string> created;
  int released = 0;
  TestWidget widget;
};

// The frame renderer's part while the screen shows.
class ScreenRenderer final : public gfx::system::IFrameRender {
 public:
  void render() override {
    if (game::loadingScreenShows()) game::LoadingScreen::get()->render();
  }
};

// The described-record importers and the timer and render-scene collections
// over a local folder, with the test widget system installed.
class LoadingScreenFixture : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(gprj::createRenderScnCollection());
    ASSERT_TRUE(game::createDescribedImporters());
    widgets = std::make_unique<TestWidgets>();
    game::ports::installWidgets(widgets.get());
  }
  void TearDown() override {
    game::LoadingScreen::destroy();
    game::LoadingScreen::setPacing({nullptr, nullptr});
    game::ports::installWidgets(nullptr);
    widgets.reset();
    game::destroyDescribedImporters();
    gprj::destroyRenderScnCollection();
    ornp::destroyTimerCollection();
    SceneTest::TearDown();
  }

  // A scene of `count` "LoadingScreen" records.
  void writeScreen(const std::string& name, int count) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("lscreen.dat");
    std::vector<std::uint16_t> sections;
    std::vector<std::uint8_t> record(sizeof(game::LoadingScreenEIData));
    for (int i = 0; i < count; ++i)
      sections.push_back(w.addSection(tools::scene::describedRecord("LoadingScreen", 0x00040200, f, record)));
    w.setRootDependencies(sections);
    write(w, name);
  }

  static game::LoadingScreen& screen() { return *game::LoadingScreen::get(); }

  // Steps the screen's own load as the level loader does until it settles,
  // at most 500 times; busy exactly while the load works.
  static void settle() {
    for (int i = 0; i < 500; ++i) {
      screen().updateLoading(0.01f);
      bool busy = screen().isProcessing();
      ASSERT_NE(screen().isIdle(), screen().isProcessing());
      if (!busy) return;
    }
    FAIL() << "the screen's scene did not settle";
  }

  TestWidget& widget() { return widgets->widget; }

  std::unique_ptr<TestWidgets> widgets;
  // Made before any screen's thread starts and gone after the screen.
  ScreenRenderer renderer;
};

}  // namespace loading_test
