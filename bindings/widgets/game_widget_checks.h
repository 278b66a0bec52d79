#pragma once

#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/game/rotate_view3d_widget.h"
#include "gui/widget/game/view3d_widget.h"

// The liveness checks of the game's own widget kinds: alive in the factory's
// set and still of the kind.
namespace bindings::widgets {

bool liveView3DWidget(widget::gui::View3DWidget* widget);
bool liveRotateView3DWidget(widget::gui::RotateView3DWidget* widget);
bool liveHslBarWidget(widget::gui::HslBarWidget* widget);
bool liveNitroAdditionalWidget(widget::gui::NitroAdditionalWidget* widget);

}  // namespace bindings::widgets
