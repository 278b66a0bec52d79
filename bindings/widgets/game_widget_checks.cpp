#include "bindings/widgets/game_widget_checks.h"

#include "bindings/widgets/widget_adapters.h"

namespace bindings::widgets {

namespace {

// The kinds have no view of their own in the widget base: asked of the
// object once the factory has found it alive.
template <typename Kind>
bool liveKind(Kind* kind) {
  widget::gui::Widget* widget = kind;
  return liveWidget(widget) && dynamic_cast<Kind*>(widget) == kind;
}

}  // namespace

bool liveView3DWidget(widget::gui::View3DWidget* widget) { return liveKind(widget); }
bool liveRotateView3DWidget(widget::gui::RotateView3DWidget* widget) { return liveKind(widget); }
bool liveHslBarWidget(widget::gui::HslBarWidget* widget) { return liveKind(widget); }
bool liveNitroAdditionalWidget(widget::gui::NitroAdditionalWidget* widget) { return liveKind(widget); }

}  // namespace bindings::widgets
