#pragma once

// The listener a navigation widget reports its extended events to. The widget
// class names it as its nested ExtendedEventsHandler.
namespace widget::gui {

class NavigationWidget;

class NavigationWidgetExtendedEventsHandler {
 public:
  virtual ~NavigationWidgetExtendedEventsHandler() = default;
  virtual void onNavigationWidgetExtendedEvent(NavigationWidget* widget, int, int) = 0;
};

}  // namespace widget::gui
