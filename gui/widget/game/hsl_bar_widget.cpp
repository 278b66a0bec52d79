/*
 * Draws a colour bar as a row of quads, each shading from one colour stop to the next. The mode
 * picks the stops, the prototype's geometry gives the place in design pixels, and draw turns that
 * into clip space on each call. setColorHSL only stores values, which the next draw picks up.
 */
#include "gui/widget/game/hsl_bar_widget.h"

#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "gui/widget/widget_proto.h"
#include "math/types/hsl.h"
#include "math/types/matrix44.h"

namespace widget::gui {

namespace {

// Opaque red, yellow, green, cyan, blue, magenta and red again. The repeated red closes the hue
// circle, so seven stops make six segments.
constexpr std::uint32_t kHueStops[] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF,
                                       0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
constexpr std::uint32_t kSaturationStart = 0xFF202020;
constexpr std::uint32_t kLightnessStops[] = {0xFF000000, 0xFFFFFFFF};
// Has to cover the longest stop list, the seven of kHueStops, as draw fills a fixed array of this
// size.
constexpr std::uint32_t kMaxStops = 7;
// Half the design space: a design pixel over these is a clip-space unit.
constexpr float kHalfWidth = 640.0f, kHalfHeight = 360.0f;
const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The two triangles' corners of a segment, as (u, v).
constexpr float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

}  // namespace

HslBarWidget::HslBarWidget(WidgetProto* prototype, std::int32_t mode) : Widget(prototype, nullptr), mode_(mode) {}

HslBarWidget::~HslBarWidget() = default;

void HslBarWidget::setColorHSL(float hue, float saturation, float lightness) {
  hue_ = hue;
  saturation_ = saturation;
  lightness_ = lightness;
}

void HslBarWidget::draw() {
  if (!isVisible()) return;
  Widget::draw();
  std::uint32_t stops[kMaxStops];
  std::uint32_t count = 0;
  switch (mode_) {
    case kHue:
      for (std::uint32_t stop : kHueStops) stops[count++] = stop;
      break;
    case kSaturation: {
      float r, g, b;
      stops[count++] = kSaturationStart;
      // Full saturation and middle lightness give the pure hue, so the ramp's end does not depend
      // on the stored saturation or lightness. The call also fills r, g and b, which are not
      // needed here.
      stops[count++] = math::hslToArgb(hue_, 1.0f, 0.5f, &r, &g, &b);
      break;
    }
    case kLightness:
      for (std::uint32_t stop : kLightnessStops) stops[count++] = stop;
      break;
    default: return;
  }
  WidgetProto* proto = getProto();
  gfx::PolyRenderer* renderer = gfx::PolyRenderer::get();
  gfx::Material* material = renderer ? renderer->getDefaultMaterial() : nullptr;
  if (!proto || !material) return;
  // The vertices are already in clip space, so the transform must leave them unchanged.
  material->setMatrixArray(material->getParamIndex("Transform"), &kIdentity, 1);
  if (gfx::tex::DefaultTextures::exists())
    material->setTexture(material->getParamIndex("PolyTexture"), gfx::tex::DefaultTextures::get()->white);

  const Geometry& g = proto->geometry;
  // For x 320 and y 180 this gives left 320 / 640 - 1 = -0.5 and top 1 - 180 / 360 = 0.5.
  const float left = static_cast<float>(g.x) / kHalfWidth - 1.0f;
  const float top = 1.0f - static_cast<float>(g.y) / kHalfHeight;
  // Still in design pixels; the division by kHalfWidth follows at the vertex. A 600 wide hue bar
  // has segments of 600 / 6 = 100. Each mode that gets here has at least two stops, so the divisor
  // is not zero.
  const float segment = static_cast<float>(g.width) / static_cast<float>(count - 1);
  // From the top edge upwards by the height, as the UI files place the bars.
  const float height = static_cast<float>(g.height) / kHalfHeight;
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    gfx::PolyVertex quad[6];
    for (int k = 0; k < 6; ++k) {
      const float u = kCorners[k][0], v = kCorners[k][1];
      // Left corners take stop i and right ones stop i + 1, and the renderer blends between them.
      // Neighbouring segments share the stop at their seam, so the colour runs on without a step.
      // The exact test on u works because kCorners holds only 0 and 1.
      quad[k] = {left + (static_cast<float>(i) + u) * segment / kHalfWidth, top + v * height, 0.0f,
                 u == 0 ? stops[i] : stops[i + 1], u, v};
    }
    renderer->drawWithMaterial(quad, 6, gfx::kPolyList, material);
  }
}

}  // namespace widget::gui
