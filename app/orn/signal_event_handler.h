#pragma once

// The widget signal system's listener. The GUI holds one and raises its events
// through it; the game event interface extends it.
namespace widget::gui {

class SignalEventHandler {
 public:
  virtual ~SignalEventHandler() = default;
  virtual void onWidgetEvent(int, const char*, const char*, const char*) {}
  virtual void onWidgetLuaEvent(const char*, const char*, const char*) {}
};

}  // namespace widget::gui
