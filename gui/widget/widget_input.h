#pragma once

#include <cstdint>

#include "app/ornp/hdl_wnd_message.h"
#include "core/cstl/singleton.h"

// The queue of pointer and character events that the widget trees read each
// frame and the frame renderer empties before it draws.
namespace widget::gui {

struct WidgetInputEvent {
  enum Type : std::uint32_t { kChar = 3, kPointerMoved = 4, kButtonPressed = 5, kButtonReleased = 6, kClick = 7 };
  // The character root widgets take as the console key.
  static constexpr std::uint16_t kConsoleKey = 0x60;

  std::uint32_t type = 0;
  std::uint16_t character = 0;  // of a kChar event
  std::int32_t x = 0;           // pointer position
  std::int32_t y = 0;
};

// A ring of the newest 256 events. The window-message handler queues nothing:
// widgets get their clicks from the game's click provider.
class WidgetInput : public ornp::HDL_WND_MESSAGE, public cstl::Singleton<WidgetInput> {
 public:
  static constexpr std::uint32_t kCapacity = 256;

  WidgetInput();
  ~WidgetInput() override;

  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;

  // A full queue drops its oldest event first.
  void push(const WidgetInputEvent& event);
  void popFront();
  void clear();
  bool isFull() const { return count_ == kCapacity; }

  // Readers walk count() events from the oldest without removing them.
  std::uint32_t count() const { return count_; }
  const WidgetInputEvent& at(std::uint32_t i) const { return events_[(start_ + i) % kCapacity]; }

 private:
  std::uint32_t start_ = 0;
  std::uint32_t count_ = 0;
  WidgetInputEvent events_[kCapacity] = {};
};

}  // namespace widget::gui
