#pragma once

#include "gui/widget/widget.h"

namespace widget::gui {

// A label with a pixmap: fills its rectangle with the prototype's colour.
// The pixmap's texture is not bound here; the view area only gives the
// texture coordinates.
class PictureWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 2;
  explicit PictureWidget(WidgetProto* prototype);
  ~PictureWidget() override;

  // No debug square: the picture is its own mark.
  void draw() override;
};

}  // namespace widget::gui
