#pragma once

#include <atomic>
#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/thread/thread_object.h"
#include "game/records/game_world_records.h"
#include "scene/records/hdl_single_import.h"

namespace sbf2 {
class SBF_LOADER_FAST;
}

namespace game {

namespace ports {
class Widget;
}

// Keeps a movie on the screen while the main thread loads. Its own scene
// brings a "LoadingScreen" record; on its arrival the "Sign" widget is made
// and the thread "loadingScreenThread" starts, which from then on advances
// and draws the widget every 40 ms while the screen is visible. Meanwhile the
// main thread's render steps draw nothing. The thread draws through a second
// context of the device, so the main thread can go on uploading in its own.
class LoadingScreen : public cstl::Singleton<LoadingScreen>,
                      public sei::HDL_SINGLE_IMPORT<DescrLoadingScreenEIData>,
                      public thread::ThreadObject {
 public:
  static constexpr const char* kSceneName = "/common/lscreen.sbf";
  static constexpr const char* kPrototype = "Sign";
  static constexpr const char* kThreadName = "loadingScreenThread";
  static constexpr std::uint32_t kStackSize = 0x100000;
  static constexpr std::uint32_t kCycleMs = 40;
  static constexpr std::uint32_t kBackground = 0xFF000000;

  // The clock the thread paces itself by, in milliseconds, and its sleep.
  struct Pacing {
    std::uint64_t (*nowMs)();
    void (*sleepMs)(std::uint32_t ms);
  };
  // The process clock and the thread sleep until a test sets its own; before
  // a loading screen exists.
  static void setPacing(const Pacing& pacing);

  // Visible, and loading its own scene.
  LoadingScreen();
  // Ends and joins the thread, then lets its scene go.
  ~LoadingScreen() override;

  // Bit 0 and bit 4 of the own scene's load state.
  bool isIdle() const;
  bool isProcessing() const;
  std::uint32_t state() const { return state_; }
  // Another loading-screen scene into the same loader.
  void loadScreen(const char* name);
  // Only a loaded scene starts unloading.
  void unloadScreen();
  // Advances the load or unload of the own scene one step; every tick.
  void updateLoading(float dt);
  void setVisible(bool visible);
  bool isVisible() const { return visible_.load(std::memory_order_acquire); }
  ports::Widget* getWidget() const { return widget_; }
  // The frame renderer's part while the screen shows: black over the
  // viewport, then the widget; nothing without a widget or once the
  // application quits (as the last updateLoading saw it).
  void render();

  bool OnRecordArrived(LoadingScreenEIData* record) override;
  void OnRecordReleased(LoadingScreenEIData* record) override;

 private:
  void run() override;
  // One cycle's widget step and frame, under the render lock.
  void drawCycle(std::uint32_t elapsedMs);

  std::atomic<bool> visible_{true};
  std::atomic<bool> running_{true};
  // The application's quit flag as the main thread last saw it.
  std::atomic<bool> quitting_{false};
  std::uint32_t state_;
  // Owned; destroyed first, so the record's release still finds the widget.
  sbf2::SBF_LOADER_FAST* loader_ = nullptr;
  // Changed and used only under the render lock.
  ports::Widget* widget_ = nullptr;
};

// Whether the loading screen shows, for the render steps' hold.
bool loadingScreenShows();

}  // namespace game
