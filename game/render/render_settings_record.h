#pragma once

#include <cstdint>

#include "scene/records/descr.h"

namespace game {

// One lighting preset of a level, as the scene carries it: 320 bytes of plain
// little-endian values. Colours are packed ARGB, alpha in the top byte.
struct RenderSettingsEIData {
  std::uint32_t ambientColor;
  float ambientIntensity;
  float xzAngDirectLightDirection0;  // degrees
  float yAngDirectLightDirection0;   // degrees
  std::uint32_t directLightColor0;
  float directLightDiffuseIntensity0;
  float directLightSpecularIntensity0;
  float xzAngDirectLightDirection1;
  float yAngDirectLightDirection1;
  std::uint32_t directLightColor1;
  float directLightDiffuseIntensity1;
  float directLightSpecularIntensity1;
  float GlobalMultiplicator;
  float GlobalModificator;
  // The colour-correction groups; the fifth element of each has no name.
  float a[5];
  float b[5];
  float glowTreshold;
  float glowScale;
  float glowRadius;
  float hdr_fade_time;
  float hdr_min_value;
  float hdr_max_value;
  float hdr_max_fade_time;
  float blurDist;
  float blurStrength;
  float blurSize;
  float blurVelocity;
  float blurMaxValue;
  float shadowExtrusionDistance;
  float shadowDepthBias;
  float shadowScaleBias;
  float shadowCamFarPlane;
  float shadowCamNearPlane;
  float shadowSideback;
  float tunnelFadeVelocity;
  float tunnelShadowMinValue;
  float tunnelFadeOutVelocity;
  std::int32_t settingType;
  float tunnelShadowMaxValue;
  float lodBias;
  float glowStopsScale;
  float glowStopsRadius;
  float glowStopsMaximalDistance;
  float glowStopsMaximalDistanceRadius;
  float glowStopsMaximalDistanceAlpha;
  std::int32_t forceAnysotropy;
  float anisotropyValue;
  float colorModificatorR;
  float colorModificatorG;
  float colorModificatorB;
  float colorRangeMultiplicator;
  float additionalModificator;
  float environmentMaximalDistanceGroup1;
  float environmentFadeVelocityGroup1;
  float environmentMaximalDistanceGroup2;
  float environmentFadeVelocityGroup2;
  float environmentMaximalDistanceGroup3;
  float environmentFadeVelocityGroup3;
  float environmentMaximalDistanceGroup4;
  float environmentFadeVelocityGroup4;
  float shadowPerspective;
  float fadeGameVelocity;
  float fadeSignInVelocity;
  float fadeGameMinValue;
  float fadeSignInMinValue;
  float badShadowsAngle;  // degrees
  float badShadowsSmooth;
  float depthRange;
  float depthBloomRange;
  std::uint32_t nearPlaneModificator;
  std::uint32_t farPlaneModificator;
  std::uint32_t reserved;  // no field describes it
};
// No pointer inside: the record has the size the scene stores on every platform.
static_assert(sizeof(RenderSettingsEIData) == 320);

class DescrRenderSettingsEIData : public sei::DESCR<RenderSettingsEIData> {
 public:
  static constexpr std::uint32_t kVersion = 35;
  const char* name() const override { return "RenderSettingsEIData"; }
  std::uint32_t version() const override { return kVersion; }
  // Floats, colours and integers in the descriptor's order, each a single value.
  void visit(sei::USER* user, RenderSettingsEIData* record) override;
};

}  // namespace game
