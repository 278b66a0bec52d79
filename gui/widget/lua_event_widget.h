#pragma once

#include "gui/widget/widget.h"

namespace widget::gui {

// A script hook: a fire-event signal addressed to it reaches the game's
// signal event handler as a Lua event.
class LuaEventWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 17;
  explicit LuaEventWidget(WidgetProto* prototype);
  ~LuaEventWidget() override;

  // False for its own fire event when there is no handler to take it.
  bool handleSignal(const WidgetSignalRecord& signal) override;
};

}  // namespace widget::gui
