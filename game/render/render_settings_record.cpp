/*
 * Lists the stored fields of one lighting preset for a scene visitor, which gets a name, a typed
 * call and an address for every field it is shown. The visitor and the record both come from the
 * caller, and nothing is kept between calls. The call order is the descriptor's and departs from
 * the struct's layout in places. Three struct members get no call: a[4], b[4] and reserved.
 */
#include "game/render/render_settings_record.h"

#include "scene/records/user.h"

namespace game {

// The helpers fix the visitor call for one value type each and pass the field's own address, so
// the visitor works on the record in place. The record must not be null, since the addresses are
// formed from it.
void DescrRenderSettingsEIData::visit(sei::USER* user, RenderSettingsEIData* r) {
  auto f = [user](const char* name, float* field) { user->visitFloat(name, field, -1); };
  // Colours are packed 32-bit words and have a visitor call of their own.
  auto c = [user](const char* name, std::uint32_t* field) { user->visitColor(name, field, -1); };
  auto i = [user](const char* name, std::int32_t* field) { user->visitInt32(name, field, -1); };
  c("ambientColor", &r->ambientColor);
  f("ambientIntensity", &r->ambientIntensity);
  f("xzAngDirectLightDirection0", &r->xzAngDirectLightDirection0);
  f("yAngDirectLightDirection0", &r->yAngDirectLightDirection0);
  c("directLightColor0", &r->directLightColor0);
  f("directLightDiffuseIntensity0", &r->directLightDiffuseIntensity0);
  f("directLightSpecularIntensity0", &r->directLightSpecularIntensity0);
  f("xzAngDirectLightDirection1", &r->xzAngDirectLightDirection1);
  f("yAngDirectLightDirection1", &r->yAngDirectLightDirection1);
  c("directLightColor1", &r->directLightColor1);
  f("directLightDiffuseIntensity1", &r->directLightDiffuseIntensity1);
  f("directLightSpecularIntensity1", &r->directLightSpecularIntensity1);
  f("GlobalMultiplicator", &r->GlobalMultiplicator);
  f("GlobalModificator", &r->GlobalModificator);
  // The three glow values come before the a and b groups here but lie after them in the struct: a
  // starts at byte 56, b at 76 and glowTreshold at 96.
  f("glowTreshold", &r->glowTreshold);
  f("glowScale", &r->glowScale);
  f("glowRadius", &r->glowRadius);
  f("a0", &r->a[0]);
  f("a1", &r->a[1]);
  f("a2", &r->a[2]);
  // The group stops here: a[4], at byte 72, has no name to visit it by, and neither has b[4] at
  // byte 92.
  f("a3", &r->a[3]);
  f("b0", &r->b[0]);
  f("b1", &r->b[1]);
  f("b2", &r->b[2]);
  f("b3", &r->b[3]);
  f("hdr_fade_time", &r->hdr_fade_time);
  f("hdr_min_value", &r->hdr_min_value);
  f("hdr_max_value", &r->hdr_max_value);
  f("hdr_max_fade_time", &r->hdr_max_fade_time);
  f("blurDist", &r->blurDist);
  f("blurStrength", &r->blurStrength);
  f("blurSize", &r->blurSize);
  f("blurVelocity", &r->blurVelocity);
  f("blurMaxValue", &r->blurMaxValue);
  f("shadowExtrusionDistance", &r->shadowExtrusionDistance);
  f("shadowDepthBias", &r->shadowDepthBias);
  f("shadowScaleBias", &r->shadowScaleBias);
  f("shadowCamFarPlane", &r->shadowCamFarPlane);
  f("shadowCamNearPlane", &r->shadowCamNearPlane);
  f("shadowSideback", &r->shadowSideback);
  f("tunnelFadeVelocity", &r->tunnelFadeVelocity);
  f("tunnelShadowMinValue", &r->tunnelShadowMinValue);
  f("tunnelFadeOutVelocity", &r->tunnelFadeOutVelocity);
  // Presets are selected by this value; when two share it, setRenderSetting takes the first.
  i("settingType", &r->settingType);
  f("tunnelShadowMaxValue", &r->tunnelShadowMaxValue);
  f("lodBias", &r->lodBias);
  f("glowStopsScale", &r->glowStopsScale);
  f("glowStopsRadius", &r->glowStopsRadius);
  f("glowStopsMaximalDistance", &r->glowStopsMaximalDistance);
  f("glowStopsMaximalDistanceRadius", &r->glowStopsMaximalDistanceRadius);
  f("glowStopsMaximalDistanceAlpha", &r->glowStopsMaximalDistanceAlpha);
  i("forceAnysotropy", &r->forceAnysotropy);
  f("anisotropyValue", &r->anisotropyValue);
  f("colorModificatorR", &r->colorModificatorR);
  f("colorModificatorG", &r->colorModificatorG);
  f("colorModificatorB", &r->colorModificatorB);
  // Visited before colorRangeMultiplicator, though the struct holds them the other way round, at
  // bytes 236 and 232. Both are floats, so mixing them up would still compile.
  f("additionalModificator", &r->additionalModificator);
  f("colorRangeMultiplicator", &r->colorRangeMultiplicator);
  f("environmentMaximalDistanceGroup1", &r->environmentMaximalDistanceGroup1);
  f("environmentFadeVelocityGroup1", &r->environmentFadeVelocityGroup1);
  f("environmentMaximalDistanceGroup2", &r->environmentMaximalDistanceGroup2);
  f("environmentFadeVelocityGroup2", &r->environmentFadeVelocityGroup2);
  f("environmentMaximalDistanceGroup3", &r->environmentMaximalDistanceGroup3);
  f("environmentFadeVelocityGroup3", &r->environmentFadeVelocityGroup3);
  f("environmentMaximalDistanceGroup4", &r->environmentMaximalDistanceGroup4);
  f("environmentFadeVelocityGroup4", &r->environmentFadeVelocityGroup4);
  f("shadowPerspective", &r->shadowPerspective);
  f("fadeGameVelocity", &r->fadeGameVelocity);
  f("fadeSignInVelocity", &r->fadeSignInVelocity);
  f("fadeGameMinValue", &r->fadeGameMinValue);
  f("fadeSignInMinValue", &r->fadeSignInMinValue);
  // Degrees in the record; RenderSettings hands it out in radians.
  f("badShadowsAngle", &r->badShadowsAngle);
  f("badShadowsSmooth", &r->badShadowsSmooth);
  f("depthRange", &r->depthRange);
  f("depthBloomRange", &r->depthBloomRange);
  c("nearPlaneModificator", &r->nearPlaneModificator);
  c("farPlaneModificator", &r->farPlaneModificator);
}

}  // namespace game
