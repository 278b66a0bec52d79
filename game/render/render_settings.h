#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/records/hdl_single_import.h"
#include "scene/records/obj_importer.h"
#include "game/render/render_settings_record.h"
#include "math/types/color.h"
#include "math/types/vector4.h"

namespace game {

// The level's lighting presets: up to eight imported records, one of them
// current. The current one gives the renderer's nine lighting registers, the
// frame renderer's post-effect values and the tunnel exposure, which fades
// while the player's car is in a tunnel.
class RenderSettings : public cstl::Singleton<RenderSettings>,
                       public sei::HDL_IMPORT<DescrRenderSettingsEIData>,
                       public sei::HDL_INT_DATA_CHANGE<RenderSettingsEIData> {
 public:
  static constexpr std::uint32_t kPresets = 8;
  static constexpr std::uint32_t kLightingRegisters = 9;
  static constexpr const char* kTunnelEntrance = "Tunnel_entrance";
  static constexpr const char* kTunnelDeep = "Tunnel_deep";

  enum TunnelState : std::int32_t { kOutside = 0, kEntrance = 1, kDeep = 2, kLeavingDeep = 3 };

  // Takes the first free slot and applies the lighting again; false when all
  // eight are taken.
  bool OnDataImport(RenderSettingsEIData* record, void** out) override;
  // Frees the record's slot; the current index stays where it is.
  void OnRelease(RenderSettingsEIData* record) override;
  void OnDataChange(RenderSettingsEIData* record) override;

  // The first preset of that type becomes current; nothing changes when none has it.
  void setRenderSetting(std::int32_t type);
  // Null when the current slot is free.
  const RenderSettingsEIData* currentPreset() const { return presets[current]; }
  // -1 without a current preset.
  std::int32_t currentSettingType() const;

  // Builds the nine lighting registers from the current preset (or the
  // defaults) and sets them as vertex and pixel constants 0 to 8 under the
  // render lock.
  void applyLighting();
  // The registers the last applyLighting set.
  const math::Vector4* lighting() const { return lighting_; }

  // (0, 0, -1, 0) without a preset.
  void getLightDirection(math::Vector4& out) const;
  // (0, 0, 1, 0) without a preset.
  void getLightDirection1(math::Vector4& out) const;
  // Without a preset the outputs are left alone.
  void getBlurParams(float* blurDist, float* blurStrength, float* blurSize, float* blurVelocity,
                     float* blurMaxValue) const;
  void getShadowParams(float* extrusionDistance, float* depthBias, float* scaleBias, float* perspective,
                       float* camNearPlane, float* camFarPlane, float* sideback) const;
  // Both five-value groups; false when a capacity is below 5 or there is no preset.
  bool getColorCorrection(float* a, std::uint32_t aCapacity, float* b, std::uint32_t bCapacity) const;

  // The frame renderer's reads of the current preset, each with the value it
  // uses when there is none.
  float glowTreshold() const;
  float glowScale() const;
  float glowRadius() const;
  float lodBias() const;
  bool forceAnisotropy() const;
  std::int32_t anisotropyValue() const;
  math::Vector4 colorModificator() const;  // r, g, b, 0
  float additionalModificator() const;
  float colorRangeMultiplicator() const;
  float badShadowsAngle() const;  // radians
  float badShadowsSmooth() const;
  float depthRange() const;
  float depthBloomRange() const;
  math::Color nearPlaneModificator() const;
  math::Color farPlaneModificator() const;
  float currentHdr() const { return exposure; }

  // exposure back to the preset's minimum, no blend, outside, full shadow factor.
  void resetHdr();
  // The locally driven vehicle's volume changes; the speed is not used.
  void onVolumeEnter(const char* volume, float speed);
  void onVolumeExit(const char* volume);
  // Once per unpaused frame: the rates are per frame, the step is not used.
  void update(float step);

  float fadeStep = 0;
  float exposure = 1.0f;
  std::int32_t tunnelState = kOutside;
  float shadowFactor = 1.0f;
  float shadowRate = 1.0f;
  bool tunnelBlend = false;
  RenderSettingsEIData* presets[kPresets] = {};
  std::int32_t current = 0;

 private:
  math::Vector4 lighting_[kLightingRegisters] = {};
};

// A light's direction from its angles in degrees: (0, 0, 1) turned about x by
// -yAngle, then about y by xzAngle.
math::Vector4 lightDirection(float xzAngle, float yAngle);

}  // namespace game
