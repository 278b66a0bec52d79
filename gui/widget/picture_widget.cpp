/*
 * Draws the widget's unit square as two triangles in the prototype's colour; without a prototype
 * or HUD renderer it draws nothing.
 */
#include "gui/widget/picture_widget.h"

#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

PictureWidget::PictureWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

PictureWidget::~PictureWidget() = default;

void PictureWidget::draw() {
  WidgetProto* proto = getProto();
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!proto || !hud) return;
  const Pixmap& area = proto->pixmap;
  // The far corner is origin plus size: x 0.25 with width 0.5 gives u from 0.25 to 0.75.
  const float u0 = area.x, v0 = area.y, u1 = area.x + area.width, v1 = area.y + area.height;
  const gfx::HudInputVertex quad[] = {{0, 0, u0, v0}, {1, 0, u1, v0}, {1, 1, u1, v1},
                                      {0, 0, u0, v0}, {1, 1, u1, v1}, {0, 1, u0, v1}};
  hud->drawTrianglesNormalized(quad, 6, proto->colorARGB, nullptr, 0.0f, gfx::kPolyList);
}

}  // namespace widget::gui
