#pragma once

#include "gui/widget/widget.h"

namespace widget::gui {

// Places its children in a row or a column inside its own rectangle, with
// the prototype's margins and spacing, by writing their prototypes' geometry
// on every tick. Draws nothing itself. Every layout kind has class id 11.
class LayoutWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 11;

  explicit LayoutWidget(WidgetProto* prototype);
  ~LayoutWidget() override;

  // Under a widget that is no layout, the layout fills it; a nested layout
  // keeps the cell its parent gave it.
  void fitToParent();

 protected:
  // The arrangement runs only with a parent and at least one child.
  bool arranges() const;
};

class VerticalLayoutWidget : public LayoutWidget {
 public:
  explicit VerticalLayoutWidget(WidgetProto* prototype) : LayoutWidget(prototype) {}
  ~VerticalLayoutWidget() override;
  void OnTimer(float dt) override;
};

class HorizontalLayoutWidget : public LayoutWidget {
 public:
  explicit HorizontalLayoutWidget(WidgetProto* prototype) : LayoutWidget(prototype) {}
  ~HorizontalLayoutWidget() override;
  void OnTimer(float dt) override;
};

}  // namespace widget::gui
