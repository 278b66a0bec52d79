/*
 * Arranges the children of a layout in equal cells, as a row or a column. Each tick first fits the
 * layout to its parent, then computes the cell from the layout's own geometry and writes it into
 * the children's prototypes, and last runs the base widget's tick.
 */
#include "gui/widget/layout_widget.h"

#include <cstdint>

#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

// The cell size of n children: what the margins and spacings leave, divided
// evenly and truncated toward zero; the remainder stays free. Wide sums
// wrap as the stored 32-bit value would.
std::int32_t cellSize(std::int32_t size, std::int32_t n, std::int32_t spacing, std::int32_t before,
                      std::int32_t after) {
  // For 3 children in a size of 100 with spacing 5 and margins of 10, 70 is left and each cell
  // gets 23. The count must not be zero, which arranges ensures.
  std::int64_t left = std::int64_t{size} - std::int64_t{n - 1} * spacing - after - before;
  return static_cast<std::int32_t>(left / n);
}

std::int32_t wrapped(std::int64_t value) { return static_cast<std::int32_t>(value); }

void place(WidgetProto* proto, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // A child without a prototype is not placed, but the callers still move on, so its cell stays
  // empty.
  if (!proto) return;
  proto->geometry.x = x;
  proto->geometry.y = y;
  proto->geometry.width = width;
  proto->geometry.height = height;
}

}  // namespace

LayoutWidget::LayoutWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

LayoutWidget::~LayoutWidget() = default;
VerticalLayoutWidget::~VerticalLayoutWidget() = default;
HorizontalLayoutWidget::~HorizontalLayoutWidget() = default;

void LayoutWidget::fitToParent() {
  Widget* parent = getParent();
  // A parent layout has already written this one's cell, and filling the parent would overwrite
  // it.
  if (!parent || parent->getClass() == kClassId || !parent->getProto()) return;
  const Geometry& outer = parent->getProto()->geometry;
  place(getProto(), 0, 0, outer.width, outer.height);
}

bool LayoutWidget::arranges() const { return getParent() && getProto() && !children().empty(); }

void HorizontalLayoutWidget::OnTimer(float dt) {
  if (arranges()) {
    // Must come before the cell size, which is computed from the width written here.
    fitToParent();
    const WidgetProto& proto = *getProto();
    const Geometry& g = proto.geometry;
    const Layout& l = proto.layout;
    auto n = static_cast<std::int32_t>(children().count());
    std::int32_t w = cellSize(g.width, n, l.horizontalSpacing, l.leftMargin, l.rightMargin);
    std::int32_t x = l.leftMargin;
    for (Widget* child : children()) {
      place(child->getProto(), x, l.topMargin, w, wrapped(std::int64_t{g.height} - l.bottomMargin - l.topMargin));
      // With a left margin of 10, cells of 23 and spacing 5, the children start at 10, 38 and 66.
      x = wrapped(std::int64_t{x} + w + l.horizontalSpacing);
    }
  }
  Widget::OnTimer(dt);
}

// The column mirrors the row: heights are shared out, and each child gets the full width between
// the side margins.
void VerticalLayoutWidget::OnTimer(float dt) {
  if (arranges()) {
    fitToParent();
    const WidgetProto& proto = *getProto();
    const Geometry& g = proto.geometry;
    const Layout& l = proto.layout;
    auto n = static_cast<std::int32_t>(children().count());
    std::int32_t h = cellSize(g.height, n, l.verticalSpacing, l.topMargin, l.bottomMargin);
    std::int32_t y = l.topMargin;
    for (Widget* child : children()) {
      place(child->getProto(), l.leftMargin, y, wrapped(std::int64_t{g.width} - l.rightMargin - l.leftMargin), h);
      y = wrapped(std::int64_t{y} + h + l.verticalSpacing);
    }
  }
  Widget::OnTimer(dt);
}

}  // namespace widget::gui
