#pragma once

#include <cstdint>

#include "app/ornp/hdl_wnd_message.h"

namespace widget::gui {
class Widget;
}

namespace game {

// Turns the main window's pointer into widget hovers and clicks: a move over
// a widget sends its focus-in once, a left press over it reaches the game's
// event hub as a click. The game's start-up does not make one.
class WidgetClickProvider : public ornp::HDL_WND_MESSAGE {
 public:
  WidgetClickProvider();
  ~WidgetClickProvider() override;

  // Never claims the message.
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;

  // The window's client size at the first message; later sizes are not seen.
  std::uint32_t clientWidth() const { return clientWidth_; }
  std::uint32_t clientHeight() const { return clientHeight_; }
  float lastX() const { return lastX_; }
  float lastY() const { return lastY_; }

 private:
  enum Kind { kMove = 1, kButton = 2 };
  void walk(widget::gui::Widget* widget, Kind kind, float offsetX, float offsetY);

  std::uint32_t offsetX_ = 0, offsetY_ = 0;
  std::uint32_t clientWidth_ = 0, clientHeight_ = 0;
  float lastX_ = 0.0f, lastY_ = 0.0f;
};

}  // namespace game
