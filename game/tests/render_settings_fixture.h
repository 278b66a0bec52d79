/*
 * Supplies a filled-in lighting preset record and a gtest base that runs the render settings
 * singleton on the recording device. SetUp brings the device up before the settings are created,
 * and TearDown destroys the settings before the device, so the settings' lifetime lies inside the
 * device's. Tests import records with take() and then read the result through settings().
 */
#pragma once

#include <cstring>

#include "game/render/render_settings.h"
#include "gfx/tests/recording_render_device.h"

namespace rstest {

// A preset whose every value is set, so that a missing one shows.
inline game::RenderSettingsEIData preset(std::int32_t type) {
  game::RenderSettingsEIData p;
  // Fields without an assignment below stay zero, glowScale and blurSize among them, so a test
  // that reads those sets them first.
  std::memset(&p, 0, sizeof p);
  p.settingType = type;
  p.ambientColor = 0xFF804020;
  p.ambientIntensity = 2.0f;
  p.xzAngDirectLightDirection0 = 45.0f;
  p.yAngDirectLightDirection0 = 30.0f;
  p.directLightColor0 = 0xFFFF8000;
  p.directLightDiffuseIntensity0 = 0.5f;
  p.directLightSpecularIntensity0 = 2.0f;
  p.xzAngDirectLightDirection1 = -90.0f;
  p.yAngDirectLightDirection1 = 0.0f;
  p.directLightColor1 = 0xFF00FF00;
  p.directLightDiffuseIntensity1 = 0.25f;
  p.directLightSpecularIntensity1 = 4.0f;
  p.GlobalMultiplicator = 1.5f;
  p.GlobalModificator = 0.125f;
  p.hdr_fade_time = 0.01f;
  p.hdr_min_value = 0.5f;
  p.hdr_max_value = 0.56f;
  p.tunnelFadeVelocity = 0.2f;
  p.tunnelShadowMinValue = 0.5f;
  p.tunnelFadeOutVelocity = 0.1f;
  p.tunnelShadowMaxValue = 0.9f;
  p.fadeGameVelocity = 2.0f;
  p.fadeGameMinValue = 0.2f;
  p.fadeSignInVelocity = 1.0f;
  p.fadeSignInMinValue = 0.5f;
  return p;
}

// The render settings on the recording device.
class RenderSettingsTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(game::RenderSettings::create());
  }
  void TearDown() override {
    game::RenderSettings::destroy();
    RecordingRenderDeviceTest::TearDown();
  }
  static game::RenderSettings& settings() { return *game::RenderSettings::get(); }
  // The slot keeps the record's address, not a copy, so the record must stay alive while the
  // settings read it.
  bool take(game::RenderSettingsEIData* record) {
    void* listener = nullptr;
    return settings().OnDataImport(record, &listener);
  }
};

}  // namespace rstest
