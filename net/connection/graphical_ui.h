#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/ornp/hdl_timer.h"
#include "net/connection/conx_ui.h"

namespace ornd {
class Text;
class Rect;
}  // namespace ornd

namespace net::conx {

class GraphicalUI;

// The box on screen: a framed text and a progress bar, polled every frame
// for the cancel key. Lives only on the main thread.
class MsgBox : public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 100;
  static constexpr std::uint32_t kColor = 0xFFB5E61D;
  static constexpr const char* kText = "#sys.server.connecting#";
  static constexpr float kTextScale = 4.0f;
  static constexpr float kBarTop = 0.8f;
  static constexpr float kBarBottom = 0.9f;
  static constexpr std::int32_t kKeyboardCancel = 1;
  static constexpr std::int32_t kJoystickCancel = 52;
  static constexpr float kCancelLevel = 0.1f;

  MsgBox(GraphicalUI& owner, CancelCallback onCancel);
  ~MsgBox() override;
  void OnTimer(float step) override;

  ornd::Text* getText() const { return text; }
  ornd::Rect* getBar() const { return bar; }
  void setEdge(float x);

 private:
  friend class GraphicalUI;
  GraphicalUI& owner;
  CancelCallback onCancel;
  ornd::Text* text;
  ornd::Rect* bar;
};

// The on-screen box of the program. The worker may report progress and
// hide from its own thread: those only leave word for the main thread, which
// applies them at the box's next frame, so that the box is created, drawn,
// polled and destroyed on one thread only.
class GraphicalUI : public ConxUI {
 public:
  void show(CancelCallback onCancel) override;
  void setProgress(std::int32_t state, std::int32_t stateCount) override;
  void hide() override;
  // A static object: nothing to free, and a shown box stays (the connection
  // system hides it first).
  void release() override {}

  // The box while shown, for the main thread; null otherwise.
  MsgBox* getBox();
  // The bar's right edge for a progress: a state below 0 gives 0.
  static float edgeFor(std::int32_t state, std::int32_t stateCount);

 private:
  friend class MsgBox;
  bool onMainThread() const;
  void destroyBoxLocked();
  // Runs once a frame on the main thread; true when the box is gone.
  bool frame(MsgBox& box);

  std::mutex lock_;
  MsgBox* box_ = nullptr;
  bool hideAsked_ = false;
  std::uint32_t mainThread_ = 0;
  std::atomic<float> edge_{0.0f};
  alignas(MsgBox) unsigned char storage_[sizeof(MsgBox)];
};

GraphicalUI* getGraphicalUI();

}  // namespace net::conx
