/*
 * Moves a brightness value each frame and draws a black quad over the screen whose opacity is what
 * the value lacks to 1. The update reads its rate and floor afresh from the current lighting
 * preset, so a change of preset takes effect at once.
 */
#include "game/render/screen_fader.h"

#include <algorithm>

#include "game/render/render_settings.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "math/types/matrix44.h"

namespace game {

void ScreenFader::update(float step) {
  // Without a preset, or in a mode other than 0 and 1, this floor of 1.0 brings the value to a
  // clear screen.
  float velocity = 0.0f, minimum = 1.0f;
  const RenderSettingsEIData* p = RenderSettings::exists() ? RenderSettings::get()->currentPreset() : nullptr;
  if (p && mode == 0) {
    velocity = p->fadeGameVelocity;
    minimum = p->fadeGameMinValue;
  } else if (p && mode == 1) {
    velocity = p->fadeSignInVelocity;
    minimum = p->fadeSignInMinValue;
  }
  // Fading in from 1.0 at velocity 0.5 with a step of 0.1 gives 0.95; the floor is applied last,
  // so it wins.
  value = std::max(minimum, std::min(value + direction * velocity * step, 1.0f));
}

std::uint32_t ScreenFader::overlayAlpha() const {
  return static_cast<std::uint32_t>(std::clamp((1.0f - value) * 255.0f, 0.0f, 255.0f));
}

void ScreenFader::render(std::int32_t layer) {
  if (value > 0.999f || layer != mode || !gfx::PolyRenderer::exists()) return;
  gfx::Material* material = gfx::PolyRenderer::get()->getDefaultMaterial();
  if (!material) return;
  const math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  material->setAffineMatrixArray(material->getParamIndex("Transform"), &identity, 1);
  if (gfx::tex::DefaultTextures* defaults = gfx::tex::DefaultTextures::get())
    material->setTextureByName("polyTexture", defaults->white);
  // Other users of the default material keep their blend.
  std::uint32_t blend = material->getPassState(0, gfx::Material::kBlendWord);
  material->setPassState(0, gfx::Material::kBlendWord, kBlendWord);
  // Black with only alpha set: a value of 0.25 gives 191, so 0xBF000000.
  const std::uint32_t color = overlayAlpha() << 24;
  // Wound to face the viewer under the default culling.
  const gfx::PolyVertex quad[6] = {
      {-1, -1, 0, color, 0, 1}, {1, -1, 0, color, 1, 1}, {-1, 1, 0, color, 0, 0},
      {1, -1, 0, color, 1, 1},  {1, 1, 0, color, 1, 0},  {-1, 1, 0, color, 0, 0},
  };
  gfx::PolyRenderer::get()->drawWithMaterial(quad, 6, gfx::kPolyList, material);
  material->setPassState(0, gfx::Material::kBlendWord, blend);
}

}  // namespace game
