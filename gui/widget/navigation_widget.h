#pragma once

#include <cstdint>

#include "app/orn/navigation_extended_events_handler.h"
#include "gui/widget/widget.h"

namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace widget::gui {

// One direction of one device kind: an event for any device of the kind,
// and one for each device of the kind present when the widget was built.
struct NavigationKeyBinding {
  static constexpr std::int32_t kMaxDevices = 10;
  inp::EVENT* combined = nullptr;
  std::int32_t deviceCount = 0;
  inp::EVENT* perDevice[kMaxDevices] = {};
};

// Turns keyboard and pad presses into navigation signals while it is
// focused, enabled and shown, and tells an optional listener which device
// pressed which binding.
class NavigationWidget : public Widget {
 public:
  using ExtendedEventsHandler = NavigationWidgetExtendedEventsHandler;
  // Keyboard left, right, up, down, enter, escape, then the same on pads.
  static constexpr std::int32_t kBindingCount = 12;
  static constexpr std::int32_t kEventCapacity = 256;

  explicit NavigationWidget(WidgetProto* prototype);
  ~NavigationWidget() override;

  void OnTimer(float dt) override;
  NavigationWidget* getAsNavigationWidget() override { return this; }

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  // Not owned; null detaches.
  void setExtendedEventsHandler(ExtendedEventsHandler* handler) { handler_ = handler; }
  ExtendedEventsHandler* extendedEventsHandler() const { return handler_; }
  const NavigationKeyBinding* binding(std::int32_t i) const {
    return i >= 0 && i < kBindingCount ? bindings_[i] : nullptr;
  }

 private:
  bool shownAndFocused() const;

  bool enabled_ = true;
  inp::EVENT_GROUP* events_ = nullptr;
  NavigationKeyBinding* bindings_[kBindingCount] = {};
  ExtendedEventsHandler* handler_ = nullptr;
};

}  // namespace widget::gui
