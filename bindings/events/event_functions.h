#pragma once

namespace orn {
class GameEventManager;
namespace luawrap {
class GameEventHandler;
}
}  // namespace orn
namespace widget::gui {
class Widget;
}

// What the game-event bindings do by hand: the hub's handle check and the
// routing of a navigation widget's extended events.
namespace bindings::events {

// A hub handle is followed only while that hub is the one that exists.
bool liveHub(orn::GameEventManager* hub);

// A navigation widget reports to the hub (to nobody while there is none):
// true; false, nothing changed, for null and any other widget.
bool enableNavigationWidgetExtendedEvents(widget::gui::Widget* widget);

// A navigation widget reports to the bridge, or to nobody for null; any
// other widget, and null, are left alone.
void registerNavigationEventHandler(widget::gui::Widget* widget, orn::luawrap::GameEventHandler* handler);

}  // namespace bindings::events
