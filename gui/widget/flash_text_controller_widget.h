#pragma once

#include <cstdint>

#include "gui/widget/widget.h"

namespace swf {
class MovieInstance;
}

namespace widget::gui {

// The text field of the parent flash widget's movie whose controller the
// prototype's Label names. It puts the prototype's text there on its first
// tick after the movie is shown, once. Scripts tell it from a flash text
// widget, whose class id it shares, by the down-cast queries.
class FlashTextControllerWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 6;

  explicit FlashTextControllerWidget(WidgetProto* prototype);

  // Its children are not ticked.
  void OnTimer(float dt) override;
  // Without the parent's instance and a Label even the prototype's colour
  // word stays.
  void setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) override;
  FlashTextControllerWidget* getAsFlashTextControllerWidget() override { return this; }

  // Every operation does nothing without the parent's instance or a Label.
  // A key shows its translation.
  void setText(const char* text);
  // Null when the field is not found.
  const char* getText();
  // Shown as it is; the field keeps its own copy.
  void setTextOnInstance(const char16_t* text);

  bool isApplied() const { return applied_ != 0; }

 private:
  swf::MovieInstance* parentInstance();
  const char* label() const;

  std::uint8_t applied_ = 0;
};

}  // namespace widget::gui
