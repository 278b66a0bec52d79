#pragma once

#include <string>

#include "gui/widget/widget.h"

namespace widget::gui {

// Plays the sound event its prototype's "EventName" names when a fire-event
// signal is addressed to it (the UI files' "fireEvent()").
class GameSoundEventWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 16;

  explicit GameSoundEventWidget(WidgetProto* prototype);
  ~GameSoundEventWidget() override;

  // Its own fire event is handled whether or not a sound engine runs to play it.
  bool handleSignal(const WidgetSignalRecord& signal) override;

  // Empty without "EventName": such a widget plays nothing.
  const std::string& eventName() const { return eventName_; }

 private:
  // A copy: a reload of the prototype replaces its free-form properties.
  std::string eventName_;
};

}  // namespace widget::gui
