#pragma once

#include "gui/widget/widget.h"

namespace widget::gui {

// A plain clickable element: the base behaviour under its own class id.
class ButtonWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 10;
  explicit ButtonWidget(WidgetProto* prototype);
  ~ButtonWidget() override;
};

}  // namespace widget::gui
