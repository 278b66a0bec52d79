/*
 * Builds a base widget and stamps it with its own class id.
 */
#include "gui/widget/button_widget.h"

namespace widget::gui {

ButtonWidget::ButtonWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

ButtonWidget::~ButtonWidget() = default;

}  // namespace widget::gui
