/*
 * Turns a signal into a sound effect. The constructor takes the event's name from the prototype,
 * and handleSignal fires it.
 */
#include "gui/widget/game/game_sound_event_widget.h"

#include <cstring>

#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/sound_engine.h"

namespace widget::gui {

namespace {

constexpr char kEventProperty[] = "EventName";

}  // namespace

GameSoundEventWidget::GameSoundEventWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  setClassId(kClassId);
  if (auto* name = prototype ? prototype->getProperty<PropertyString>(kEventProperty) : nullptr)
    if (name->value()) eventName_ = name->value();
}

GameSoundEventWidget::~GameSoundEventWidget() = default;

bool GameSoundEventWidget::handleSignal(const WidgetSignalRecord& signal) {
  // The receiver must equal this widget's whole path name; a fire event for another widget goes to
  // the base like any other signal.
  if (signal.id != wstFireEvent || std::strcmp(signal.receiver, getPathName()) != 0)
    return Widget::handleSignal(signal);
  if (sound::isEngineCreated() && !eventName_.empty()) game_sound::fireSFXEvent(eventName_.c_str());
  // Answered without asking the base, even when the name is empty.
  return true;
}

}  // namespace widget::gui
