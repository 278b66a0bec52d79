#pragma once

#include <cstdint>

#include "gui/widget/widget.h"

namespace widget::gui {

// A text field of the parent flash widget's movie, named by FlashName. A
// widget has no parent while it is built, so texts come only through setText.
class FlashTextWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 6;

  explicit FlashTextWidget(WidgetProto* prototype);

  // Its children are not ticked.
  void OnTimer(float) override {}
  FlashTextWidget* getAsFlashTextWidget() override { return this; }

  // A key shows its translation; nothing without the parent's instance or
  // the field.
  void setText(const char* text);
};

}  // namespace widget::gui
