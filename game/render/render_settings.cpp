/*
 * Holds the render presets that the data system hands in, picks one as current by its type and
 * answers queries from it, with fixed defaults when there is none. Importing, changing or
 * selecting a preset rebuilds the lighting constants and sends them to the scene block and the
 * device. The render lock guards preset slots and constants, since another thread renders too.
 * Apart from that, entering and leaving tunnel volumes moves a small state machine, from which
 * update fades exposure and shadow factor one step per call.
 */
#include "game/render/render_settings.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/game/orn/render_lock.h"
#include "game/render/scene_constants.h"
#include "gfx/device/device_wrappers.h"
#include "math/types/matrix44.h"

namespace game {

namespace {

constexpr float kDegToRad = 0.017453292f;

// The intensity scales the colour channels; w stays 1 whatever the colour's alpha is.
math::Vector4 scaled(std::uint32_t argb, float intensity) {
  math::Color c;
  math::Color::fromARGB(c, argb);
  return {c.r * intensity, c.g * intensity, c.b * intensity, 1.0f};
}

math::Color colorOf(std::uint32_t argb) {
  math::Color c;
  math::Color::fromARGB(c, argb);
  return c;
}

// A null volume name matches nothing, so the volume handlers accept one.
bool named(const char* volume, const char* name) { return volume && std::strcmp(volume, name) == 0; }

}  // namespace

// Takes degrees and turns the +Z axis, so two zero angles give (0, 0, 1). The height angle is
// negated for the turn about X; w is 0 because the result is a direction, not a point.
math::Vector4 lightDirection(float xzAngle, float yAngle) {
  math::Matrix44 aboutX, aboutY, both;
  math::Matrix44::setRotationX(aboutX, -yAngle * kDegToRad);
  math::Matrix44::setRotationY(aboutY, xzAngle * kDegToRad);
  math::Matrix44::multiply(both, aboutX, aboutY);
  math::Vector4 out;
  math::transformVector(out, math::Vector4{0, 0, 1, 0}, both);
  out.w = 0;
  return out;
}

// Takes the first empty slot. With every slot in use it returns false and the record isn't kept.
bool RenderSettings::OnDataImport(RenderSettingsEIData* record, void** out) {
  for (RenderSettingsEIData*& slot : presets) {
    if (slot) continue;
    {
      std::lock_guard lock(orn::renderLock());
      slot = record;
    }
    // The cast picks the change-notification base, whose address can differ from this; through a
    // void pointer the receiver couldn't adjust it later.
    if (out) *out = static_cast<sei::HDL_INT_DATA_CHANGE<RenderSettingsEIData>*>(this);
    // Needed even though nothing was selected: current may already name the slot just filled.
    applyLighting();
    return true;
  }
  return false;
}

void RenderSettings::OnRelease(RenderSettingsEIData* record) {
  // The loading screen's thread reads the current preset while it draws under
  // the render lock; the record is freed once this returns.
  std::lock_guard lock(orn::renderLock());
  for (RenderSettingsEIData*& slot : presets)
    if (slot == record) slot = nullptr;
}

// Whichever record changed, the lighting is rebuilt from the current one.
void RenderSettings::OnDataChange(RenderSettingsEIData*) { applyLighting(); }

// The first slot of the wanted type wins; with no such preset the current one stays.
void RenderSettings::setRenderSetting(std::int32_t type) {
  for (std::uint32_t i = 0; i < kPresets; ++i) {
    if (presets[i] && presets[i]->settingType == type) {
      // Held over both steps, so that the other thread doesn't draw with the new preset and the
      // old lighting. applyLighting takes the lock again on this thread, so it has to be a lock
      // that can be entered twice.
      std::lock_guard lock(orn::renderLock());
      current = static_cast<std::int32_t>(i);
      applyLighting();
      return;
    }
  }
}

std::int32_t RenderSettings::currentSettingType() const {
  const RenderSettingsEIData* p = currentPreset();
  return p ? p->settingType : -1;
}

// Register 0 is the ambient light, 1 to 3 are direction, diffuse and specular of the first light,
// 4 to 6 the same for the second, and 7 and 8 the global factors; kLightingRegisters must be at
// least 9. The block is built locally and then copied out under the lock, so a half-built one
// isn't seen.
void RenderSettings::applyLighting() {
  const RenderSettingsEIData* p = currentPreset();
  math::Vector4 block[kLightingRegisters];
  if (p) {
    math::Vector4 ambient = scaled(p->ambientColor, p->ambientIntensity);
    block[0] = ambient;
    block[1] = lightDirection(p->xzAngDirectLightDirection0, p->yAngDirectLightDirection0);
    block[2] = scaled(p->directLightColor0, p->directLightDiffuseIntensity0);
    block[3] = scaled(p->directLightColor0, p->directLightSpecularIntensity0);
    block[4] = lightDirection(p->xzAngDirectLightDirection1, p->yAngDirectLightDirection1);
    block[5] = scaled(p->directLightColor1, p->directLightDiffuseIntensity1);
    block[6] = scaled(p->directLightColor1, p->directLightSpecularIntensity1);
    block[7] = {p->GlobalMultiplicator, p->GlobalMultiplicator, p->GlobalMultiplicator, 1.0f};
    block[8] = {p->GlobalModificator, p->GlobalModificator, p->GlobalModificator, 1.0f};
  } else {
    block[0] = {0.3f, 0.3f, 0.3f, 1.0f};
    getLightDirection(block[1]);
    block[2] = block[3] = {1.0f, 1.0f, 0.8f, 1.0f};
    block[4] = {0, 0, 1, 0};
    block[5] = block[6] = {0.4f, 0.4f, 0.5f, 1.0f};
    block[7] = {1.0f, 1.0f, 1.0f, 1.0f};
    block[8] = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  // The loading screen's thread renders too.
  std::lock_guard lock(orn::renderLock());
  std::copy(block, block + kLightingRegisters, lighting_);
  // The scene block may not exist; the device still gets the values.
  if (math::Vector4* scene = sceneConstantBlock()) std::copy(block, block + kLightingRegisters, scene);
  // Both shader stages get the same block from register 0 on. Passing the address of the first x
  // relies on the vectors lying in memory as plain runs of four floats.
  gfx::win32::setVertexShaderConstantsF(0, &lighting_[0].x, kLightingRegisters);
  gfx::win32::setPixelShaderConstantsF(0, &lighting_[0].x, kLightingRegisters);
}

void RenderSettings::getLightDirection(math::Vector4& out) const {
  const RenderSettingsEIData* p = currentPreset();
  out = p ? lightDirection(p->xzAngDirectLightDirection0, p->yAngDirectLightDirection0) : math::Vector4{0, 0, -1, 0};
}

void RenderSettings::getLightDirection1(math::Vector4& out) const {
  const RenderSettingsEIData* p = currentPreset();
  out = p ? lightDirection(p->xzAngDirectLightDirection1, p->yAngDirectLightDirection1) : math::Vector4{0, 0, 1, 0};
}

void RenderSettings::getBlurParams(float* blurDist, float* blurStrength, float* blurSize, float* blurVelocity,
                                   float* blurMaxValue) const {
  const RenderSettingsEIData* p = currentPreset();
  // The outputs stay untouched without a preset, so callers must initialise them, as
  // postParameters does with zeros.
  if (!p) return;
  *blurDist = p->blurDist;
  *blurStrength = p->blurStrength;
  *blurSize = p->blurSize;
  *blurVelocity = p->blurVelocity;
  *blurMaxValue = p->blurMaxValue;
}

void RenderSettings::getShadowParams(float* extrusionDistance, float* depthBias, float* scaleBias, float* perspective,
                                     float* camNearPlane, float* camFarPlane, float* sideback) const {
  const RenderSettingsEIData* p = currentPreset();
  if (!p) return;
  *extrusionDistance = p->shadowExtrusionDistance;
  *depthBias = p->shadowDepthBias;
  *scaleBias = p->shadowScaleBias;
  *perspective = p->shadowPerspective;
  *camNearPlane = p->shadowCamNearPlane;
  *camFarPlane = p->shadowCamFarPlane;
  *sideback = p->shadowSideback;
}

bool RenderSettings::getColorCorrection(float* a, std::uint32_t aCapacity, float* b, std::uint32_t bCapacity) const {
  const RenderSettingsEIData* p = currentPreset();
  // Both arrays need room for five values; otherwise nothing is written to either.
  if (!p || aCapacity < 5 || bCapacity < 5) return false;
  std::copy(p->a, p->a + 5, a);
  std::copy(p->b, p->b + 5, b);
  return true;
}

float RenderSettings::glowTreshold() const { return currentPreset() ? currentPreset()->glowTreshold : 0.0f; }
float RenderSettings::glowScale() const { return currentPreset() ? currentPreset()->glowScale : 1.5f; }
float RenderSettings::glowRadius() const { return currentPreset() ? currentPreset()->glowRadius : 0.0f; }
float RenderSettings::lodBias() const { return currentPreset() ? currentPreset()->lodBias : 0.0f; }
bool RenderSettings::forceAnisotropy() const { return currentPreset() && currentPreset()->forceAnysotropy > 0; }
std::int32_t RenderSettings::anisotropyValue() const {
  return currentPreset() ? static_cast<std::int32_t>(currentPreset()->anisotropyValue) : 4;
}
math::Vector4 RenderSettings::colorModificator() const {
  const RenderSettingsEIData* p = currentPreset();
  return p ? math::Vector4{p->colorModificatorR, p->colorModificatorG, p->colorModificatorB, 0} : math::Vector4{};
}
float RenderSettings::additionalModificator() const {
  return currentPreset() ? currentPreset()->additionalModificator : 1.0f;
}
float RenderSettings::colorRangeMultiplicator() const {
  return currentPreset() ? currentPreset()->colorRangeMultiplicator : 1.0f;
}
// The preset stores degrees and the result is in radians; the default is 60 degrees.
float RenderSettings::badShadowsAngle() const {
  return currentPreset() ? currentPreset()->badShadowsAngle * kDegToRad : 1.0471975f;
}
float RenderSettings::badShadowsSmooth() const { return currentPreset() ? currentPreset()->badShadowsSmooth : 1.0f; }
float RenderSettings::depthRange() const { return currentPreset() ? currentPreset()->depthRange : 100.0f; }
float RenderSettings::depthBloomRange() const { return currentPreset() ? currentPreset()->depthBloomRange : 1.0f; }
math::Color RenderSettings::nearPlaneModificator() const {
  return currentPreset() ? colorOf(currentPreset()->nearPlaneModificator) : math::Color{1, 1, 1, 1};
}
math::Color RenderSettings::farPlaneModificator() const {
  return currentPreset() ? colorOf(currentPreset()->farPlaneModificator) : math::Color{1, 1, 1, 1};
}

// Without a preset the exposure stays as it is, but the tunnel state is still cleared.
void RenderSettings::resetHdr() {
  if (const RenderSettingsEIData* p = currentPreset()) exposure = p->hdr_min_value;
  tunnelBlend = false;
  tunnelState = kOutside;
  shadowFactor = 1.0f;
}

void RenderSettings::onVolumeEnter(const char* volume, float) {
  const RenderSettingsEIData* p = currentPreset();
  if (!p) return;
  if (named(volume, kTunnelEntrance)) {
    tunnelState = kEntrance;
    tunnelBlend = false;
  } else if (named(volume, kTunnelDeep)) {
    // The fade starts only on the way in, from the entrance to the deep part. Exposure then begins
    // at its minimum and rises by fadeStep per update: a fade time of 0.01 gives steps of 0.03.
    // Reaching the deep part from another state just records it.
    if (tunnelState == kEntrance) {
      tunnelBlend = true;
      fadeStep = p->hdr_fade_time * 3.0f;
      exposure = p->hdr_min_value;
    }
    tunnelState = kDeep;
  }
}

void RenderSettings::onVolumeExit(const char* volume) {
  if (!currentPreset()) return;
  if (named(volume, kTunnelEntrance)) {
    // Leaving the entrance volume while in the deep part means the car has driven further in, so
    // the fade goes on; from another state it is back outside and the fade ends.
    if (tunnelState != kDeep) tunnelBlend = false;
    tunnelState = kOutside;
  } else if (named(volume, kTunnelDeep)) {
    // If the entrance was entered again before the deep part was left, the car is on its way out.
    tunnelState = tunnelState == kEntrance ? kOutside : kLeavingDeep;
  }
}

void RenderSettings::update(float) {
  const RenderSettingsEIData* p = currentPreset();
  if (!p) return;
  if (tunnelBlend) {
    exposure = std::min(exposure + fadeStep, p->hdr_max_value);
    shadowFactor -= p->tunnelFadeVelocity * shadowRate;
    // Below the minimum the rate turns negative, so the subtraction above starts to add. With
    // velocity 0.1, minimum 0.45 and fade-out 0.5, the factor falls from 1 to 0.4 in six calls,
    // then rises by 0.05 per call up to the maximum.
    if (shadowFactor < p->tunnelShadowMinValue) shadowRate = -p->tunnelFadeOutVelocity;
    shadowFactor = std::max(0.0f, std::min(shadowFactor, p->tunnelShadowMaxValue));
  } else {
    // Restores the falling direction for the next tunnel.
    shadowRate = 1.0f;
    // A factor above 1 sinks to 1 step by step, while one below 1 jumps there at once: with
    // velocity 0.05, 1.2 becomes 1.15 but 0.4 becomes 1.
    shadowFactor = std::max(shadowFactor - p->tunnelFadeVelocity, 1.0f);
    // Uses the step set on the last way in, so the exposure falls as fast as it rose.
    exposure = std::max(exposure - fadeStep, p->hdr_min_value);
  }
}

}  // namespace game
