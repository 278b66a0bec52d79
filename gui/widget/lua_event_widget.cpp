/*
 * Hands a fire-event signal whose receiver is this widget's own path name to the signal event
 * handler, and leaves every other signal to the base class.
 */
#include "gui/widget/lua_event_widget.h"

#include <cstring>

#include "app/orn/signal_event_handler.h"
#include "gui/widget/widget_signal.h"

namespace widget::gui {

LuaEventWidget::LuaEventWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

LuaEventWidget::~LuaEventWidget() = default;

bool LuaEventWidget::handleSignal(const WidgetSignalRecord& signal) {
  if (signal.id != wstFireEvent || std::strcmp(signal.receiver, getPathName()) != 0)
    return Widget::handleSignal(signal);
  WidgetSignal* signals = WidgetSignal::get();
  // Both the dispatcher and its handler may be absent, so each is tested.
  SignalEventHandler* handler = signals ? signals->getSignalEventHandler() : nullptr;
  if (!handler) return false;
  handler->onWidgetLuaEvent(signal.sender, signal.receiver, signal.data);
  return true;
}

}  // namespace widget::gui
