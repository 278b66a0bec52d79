/*
 * Draws a textured band over part of the widget's height, brightening what lies behind it. The
 * constructor names the texture and loads it if needed; draw maps the range from low_ to high_
 * onto the widget's screen rectangle and sends the quad through the shared HUD batch, changing the
 * blend state around it.
 */
#include "gui/widget/game/nitro_additional_widget.h"

#include "datamng/data_management.h"
#include "gfx/device/render_device.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/material/material.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

constexpr char kTextureProperty[] = "textureName";

}  // namespace

NitroAdditionalWidget::NitroAdditionalWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  auto* name = prototype ? prototype->getProperty<PropertyString>(kTextureProperty) : nullptr;
  if (!name || !name->value()) return;
  texture_.setName(name->value());
  // Loads only when the name does not resolve yet, and waits for the load to finish.
  if (!texture_.isEmpty() && !texture_.isResolved()) datamng::loadNameSync(name->value());
}

NitroAdditionalWidget::~NitroAdditionalWidget() = default;

void NitroAdditionalWidget::draw() {
  if (!isVisible()) return;
  Widget::draw();
  WidgetProto* proto = getProto();
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  gfx::Material* material = hud ? hud->getMaterial() : nullptr;
  if (!proto || !material || !gfx::system::RenderDevice::exists()) return;
  const platform::gpu::Viewport viewport = gfx::system::RenderDevice::get()->getViewport();
  const float W = static_cast<float>(viewport.width), H = static_cast<float>(viewport.height);
  const Geometry& g = proto->geometry;
  const float left = W * g.x1Scr;
  const float right = left + (g.x2Scr - g.x1Scr) * W;
  const float dy = g.y2Scr - g.y1Scr;
  // The fractions count from y2Scr towards y1Scr. With y1Scr 0.2, y2Scr 0.6, low_ 0.25, high_ 0.75
  // and H 720, dy is 0.4, yLow is (0.75 * 0.4 + 0.2) * 720 = 360 and yHigh is 360 - 0.5 * 720 *
  // 0.4 = 216.
  const float yLow = ((1.0f - low_) * dy + g.y1Scr) * H;
  const float yHigh = yLow - (high_ - low_) * H * dy;
  const gfx::HudInputVertex quad[4] = {{left, yLow, 0, 0}, {right, yLow, 1, 0}, {right, yHigh, 1, 1},
                                       {left, yHigh, 0, 1}};
  // The same quad is added once per pass, so more passes make the band brighter.
  for (std::int32_t pass = 0; pass < kPasses; ++pass) {
    const gfx::tex::Texture* texture = gfx::textureOf(texture_);
    // Skipped before the blend word is touched, so there is nothing to restore.
    if (!texture) continue;
    // Sends out what others have batched while the old blend word is still set; otherwise it would
    // be drawn additively too.
    hud->flush();
    const std::uint32_t kept = material->getPassState(0, gfx::Material::kBlendWord);
    material->setPassState(0, gfx::Material::kBlendWord, kAdditiveBlend);
    hud->drawTriangles(quad, 4, color_, texture, 0.0f, gfx::kPolyFan);
    // The batch draws with the word its material holds when it is flushed.
    hud->flush();
    // The material belongs to the HUD renderer, so later users must find its blend word as it was.
    material->setPassState(0, gfx::Material::kBlendWord, kept);
  }
}

}  // namespace widget::gui
