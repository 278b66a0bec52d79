/*
 * Passes the water's texture references on to gfx and decides whether a water image holds numbers
 * the rest of the code can divide by.
 */
#include "game/water/water_data.h"

#include "gfx/effects/texture_reference.h"

namespace game {

void WaterData::Texture::pass(Texture* texture) { gfx::resolveTextureReference(texture->handle, "the water"); }

gfx::tex::Texture* WaterData::Texture::get() const { return gfx::textureOf(handle); }

bool WaterData::check(const WaterData& data) {
  const float positive[] = {data.wavePeriod,       data.foamPeriod1,      data.foamPeriod2,
                            data.maxDepth,         data.halfWayLength[0], data.halfWayLength[1],
                            data.halfWayLength[2], data.causticsScale};
  if (data.causticsFrames < 1) return false;
  // Written as a negated comparison so that NaN, which compares false, is refused too.
  for (float v : positive)
    if (!(v > 0.0f)) return false;
  return true;
}

}  // namespace game
