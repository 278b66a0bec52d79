/*
 * Checks the hub pointer behind a script handle and points a navigation widget's extended events
 * at the hub or at a script bridge. Both routing functions narrow the widget first and change
 * nothing when that gives null.
 */
#include "bindings/events/event_functions.h"

#include "app/orn/game_event_manager.h"
#include "bindings/events/game_event_handler.h"
#include "gui/widget/navigation_widget.h"

namespace bindings::events {

// Compares addresses only, so a pointer to a destroyed hub is not dereferenced.
bool liveHub(orn::GameEventManager* hub) { return hub && hub == orn::GameEventManager::get(); }

bool enableNavigationWidgetExtendedEvents(widget::gui::Widget* widget) {
  widget::gui::NavigationWidget* navigation = widget ? widget->getAsNavigationWidget() : nullptr;
  if (!navigation) return false;
  navigation->setExtendedEventsHandler(orn::GameEventManager::get());
  return true;
}

void registerNavigationEventHandler(widget::gui::Widget* widget, orn::luawrap::GameEventHandler* handler) {
  widget::gui::NavigationWidget* navigation = widget ? widget->getAsNavigationWidget() : nullptr;
  if (!navigation) return;
  navigation->setExtendedEventsHandler(handler);
  if (handler) handler->noteReportingWidget(navigation);
}

}  // namespace bindings::events
