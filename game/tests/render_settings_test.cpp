// The lighting presets: their record, the nine lighting registers, the tunnel
// fades and the frame renderer's reads, on the recording device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/game/orn/render_lock.h"
#include "scene/records/user.h"
#include "game/tests/render_settings_fixture.h"

namespace {

using game::DescrRenderSettingsEIData;
using game::RenderSettings;
using game::RenderSettingsEIData;
using rstest::preset;
using rstest::RenderSettingsTest;

// Four floats as one shader constant register holds them; the expected values below are lists of
// these, c0 first.
struct Register {
  float x, y, z, w;
};

// Reads got as a flat float array in which register r starts at 4 * r, so c7 begins at float 28.
// Only want.size() registers are compared, so got must hold at least that many. The trace names
// the register, since the four checks alone would not tell which one differed.
void expectRegisters(const float* got, const std::vector<Register>& want, const char* what) {
  for (std::size_t r = 0; r < want.size(); ++r) {
    SCOPED_TRACE(std::string(what) + " c" + std::to_string(r));
    EXPECT_NEAR(got[4 * r + 0], want[r].x, 1e-5f);
    EXPECT_NEAR(got[4 * r + 1], want[r].y, 1e-5f);
    EXPECT_NEAR(got[4 * r + 2], want[r].z, 1e-5f);
    EXPECT_NEAR(got[4 * r + 3], want[r].w, 1e-5f);
  }
}

// (0, 0, 1) turned about x by -yAngle, then about y by xzAngle, as glm turns it.
Register glmDirection(float xzDegrees, float yDegrees) {
  // The right-hand matrix acts first, so the tilt about x comes before the turn about y; swapping
  // them gives another direction. For (45, 30) the tilt takes (0, 0, 1) to (0, 0.5, 0.866), and
  // the turn then gives about (0.612, 0.5, 0.612).
  glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(xzDegrees), glm::vec3(0, 1, 0)) *
                glm::rotate(glm::mat4(1.0f), glm::radians(-yDegrees), glm::vec3(1, 0, 0));
  // With w at 0 the vector is a direction, which a translation could not move.
  glm::vec4 v = m * glm::vec4(0, 0, 1, 0);
  return {v.x, v.y, v.z, 0};
}

TEST_F(RenderSettingsTest, WithoutAPresetTheRegistersHoldTheDefaults) {
  // With no record imported nothing else asks for the registers here, so the test applies the
  // lighting itself.
  settings().applyLighting();
  const std::vector<Register> want = {{0.3f, 0.3f, 0.3f, 1}, {0, 0, -1, 0},       {1, 1, 0.8f, 1},
                                      {1, 1, 0.8f, 1},       {0, 0, 1, 0},        {0.4f, 0.4f, 0.5f, 1},
                                      {0.4f, 0.4f, 0.5f, 1}, {1, 1, 1, 1},        {0, 0, 0, 1}};
  expectRegisters(fake().vertexConstantsF(), want, "vertex");
  expectRegisters(fake().pixelConstantsF(), want, "pixel");
  // The kept copy is read through the address of its first float, which relies on the nine
  // registers lying next to each other in memory.
  expectRegisters(&settings().lighting()[0].x, want, "kept");
}

TEST_F(RenderSettingsTest, APresetGivesItsColoursTimesIntensitiesAndItsDirections) {
  RenderSettingsEIData p = preset(1);
  // The import alone must write the registers: this test does not call applyLighting().
  ASSERT_TRUE(take(&p));
  const float k = 1.0f / 255.0f;
  // The order is ambient, then direction, diffuse and specular for light 0, the same three for
  // light 1, the multiplicator in c7 and the modificator in c8. Colours are ARGB bytes: 0xFF804020
  // gives red 128, green 64 and blue 32. Each is divided by 255 and multiplied by its intensity,
  // without a clamp at 1, so the ambient red is 128 / 255 * 2, about 1.004, and the green specular
  // of light 1 is 4. The colours' w is 1 and the directions' w is 0.
  const std::vector<Register> want = {{128 * k * 2, 64 * k * 2, 32 * k * 2, 1},
                                      glmDirection(45, 30),
                                      {0.5f, 128 * k * 0.5f, 0, 1},
                                      {2, 128 * k * 2, 0, 1},
                                      glmDirection(-90, 0),
                                      {0, 0.25f, 0, 1},
                                      {0, 4, 0, 1},
                                      {1.5f, 1.5f, 1.5f, 1},
                                      {0.125f, 0.125f, 0.125f, 1}};
  expectRegisters(fake().vertexConstantsF(), want, "vertex");
  expectRegisters(fake().pixelConstantsF(), want, "pixel");
  math::Vector4 d;
  settings().getLightDirection(d);
  expectRegisters(&d.x, {glmDirection(45, 30)}, "light 0");
  settings().getLightDirection1(d);
  // Turning (0, 0, 1) by -90 degrees about y leaves it on the negative x axis, here written out
  // instead of taken from glm.
  expectRegisters(&d.x, {{-1, 0, 0, 0}}, "light 1");
}

TEST(LightDirectionTest, AnglesTurnTheForwardAxisAsGlmDoes) {
  // Each pair is the turn about y and then the tilt, in degrees. They include a vertical tilt,
  // where (0, 90) gives (0, 1, 0), and a turn past 180 with a negative tilt, where (270, -60)
  // gives about (-0.5, -0.866, 0).
  const float angles[][2] = {{30, 45}, {45, 30}, {0, 90}, {-120, 10}, {270, -60}};
  for (const auto& a : angles) {
    math::Vector4 d = game::lightDirection(a[0], a[1]);
    expectRegisters(&d.x, {glmDirection(a[0], a[1])}, "direction");
  }
}

TEST_F(RenderSettingsTest, ANinthPresetIsRefused) {
  // The vector gets its full size at once, because the slots hold the addresses of its elements
  // and growing it would move them.
  std::vector<RenderSettingsEIData> records(9, preset(1));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(take(&records[i])) << i;
  EXPECT_FALSE(take(&records[8]));
  // The refused ninth record must not have displaced one of the first eight.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(settings().presets[i], &records[i]);
  // A released slot takes the next record.
  settings().OnRelease(&records[3]);
  // Slot 3 is the only free one at this point, so the record refused above can land nowhere else.
  EXPECT_TRUE(take(&records[8]));
  EXPECT_EQ(settings().presets[3], &records[8]);
}

TEST_F(RenderSettingsTest, AnUnknownTypeChangesNeitherThePresetNorTheRegisters) {
  RenderSettingsEIData a = preset(1), b = preset(2);
  // The two presets otherwise differ only in type, so this value is what shows in the registers
  // which one was applied.
  b.GlobalMultiplicator = 3.0f;
  ASSERT_TRUE(take(&a));
  ASSERT_TRUE(take(&b));
  settings().setRenderSetting(2);
  EXPECT_EQ(settings().current, 1);
  // Float 4 * 7 is the x of c7, the global multiplicator.
  EXPECT_FLOAT_EQ(fake().vertexConstantsF()[4 * 7], 3.0f);
  // Forgets the device calls made so far, so that the empty list at the end speaks for the unknown
  // type alone.
  fake().clearCalls();
  settings().setRenderSetting(7);
  EXPECT_EQ(settings().current, 1);
  EXPECT_EQ(settings().currentSettingType(), 2);
  EXPECT_TRUE(fake().calls().empty());
}

TEST_F(RenderSettingsTest, AnEditedRecordIsAppliedAgain) {
  RenderSettingsEIData a = preset(1);
  void* listener = nullptr;
  ASSERT_TRUE(settings().OnDataImport(&a, &listener));
  // The listener travels as a void pointer, so it must hold the address of exactly the data-change
  // base. That base may lie at another address than the object itself, and the cast back below is
  // only valid to the same type.
  ASSERT_EQ(listener, static_cast<sei::HDL_INT_DATA_CHANGE<RenderSettingsEIData>*>(&settings()));
  a.GlobalModificator = 0.75f;
  static_cast<sei::HDL_INT_DATA_CHANGE<RenderSettingsEIData>*>(listener)->OnDataChange(&a);
  // Float 4 * 8 is the x of c8. The edit changed the record in place, and the notification is what
  // brings the new value to the device.
  EXPECT_FLOAT_EQ(fake().pixelConstantsF()[4 * 8], 0.75f);
}

TEST_F(RenderSettingsTest, AReleasedCurrentPresetAnswersTheDefaultsUntilAnotherIsSelected) {
  RenderSettingsEIData a = preset(1), b = preset(2);
  // preset() leaves glowScale at zero, so both records get a value that also differs from the
  // default of 1.5.
  b.glowScale = 9.0f;
  a.glowScale = 7.0f;
  ASSERT_TRUE(take(&a));
  ASSERT_TRUE(take(&b));
  settings().setRenderSetting(2);
  ASSERT_FLOAT_EQ(settings().glowScale(), 9.0f);
  settings().OnRelease(&b);
  EXPECT_EQ(settings().current, 1) << "the index stays on the free slot";
  EXPECT_EQ(settings().currentPreset(), nullptr);
  // With the current slot empty the type reads as -1, although another preset is still loaded in
  // slot 0: there is no fallback to it.
  EXPECT_EQ(settings().currentSettingType(), -1);
  EXPECT_FLOAT_EQ(settings().glowScale(), 1.5f);
  // The -1 marks show that without a preset getBlurParams() leaves its outputs untouched, so a
  // caller must give them values beforehand.
  float blur[5] = {-1, -1, -1, -1, -1};
  settings().getBlurParams(&blur[0], &blur[1], &blur[2], &blur[3], &blur[4]);
  for (float v : blur) EXPECT_EQ(v, -1.0f);
  float a5[5], b5[5];
  EXPECT_FALSE(settings().getColorCorrection(a5, 5, b5, 5));
  // Without a current preset the entrance is ignored and the tunnel state does not move.
  settings().onVolumeEnter(RenderSettings::kTunnelEntrance, 10);
  EXPECT_EQ(settings().tunnelState, RenderSettings::kOutside);
  // Selecting by type finds the preset left in slot 0 and ends the run of defaults.
  settings().setRenderSetting(1);
  EXPECT_EQ(settings().current, 0);
  EXPECT_FLOAT_EQ(settings().glowScale(), 7.0f);
}

// The loading screen's thread draws under the render lock while the main
// thread unloads the level, and its frame reads the current preset.
TEST_F(RenderSettingsTest, AReleaseWaitsForAFrameDrawnOnAnotherThread) {
  RenderSettingsEIData a = preset(1);
  a.blurSize = 3.0f;
  ASSERT_TRUE(take(&a));
  std::atomic<bool> drawing{false};
  float first = 0, second = 0;
  const RenderSettingsEIData* seen = nullptr;
  std::thread screen([&] {
    // The lock is taken before drawing is set, so once the main thread leaves its wait the frame
    // is certain to hold it.
    std::lock_guard lock(orn::renderLock());
    seen = settings().currentPreset();
    drawing = true;
    first = seen->blurSize;
    // The pause gives the release time to arrive in the middle of the frame. A release that did
    // not wait would let the main thread write -1 before the second read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    second = seen->blurSize;
  });
  while (!drawing) std::this_thread::yield();
  // This has to block until the thread drops the render lock; only then may the record be changed.
  settings().OnRelease(&a);
  a.blurSize = -1.0f;  // what freeing the record's section would leave
  // The pointer and the two floats are plain variables, so the thread must have ended before the
  // main thread reads them.
  screen.join();
  EXPECT_EQ(seen, &a);
  EXPECT_EQ(first, 3.0f);
  EXPECT_EQ(second, 3.0f) << "the record went while the frame still used it";
  EXPECT_EQ(settings().currentPreset(), nullptr);
}

TEST_F(RenderSettingsTest, TheFrameRenderersReadsHaveTheirDefaultsAndThePresetsValues) {
  RenderSettingsEIData p = preset(1);
  p.glowTreshold = 0.7f;
  p.glowScale = 2.5f;
  p.glowRadius = 3.0f;
  p.lodBias = -0.5f;
  // Set to a nonzero value on purpose: -1 must still read as not forced.
  p.forceAnysotropy = -1;
  p.anisotropyValue = 8.9f;
  p.colorModificatorR = 0.1f;
  p.colorModificatorG = 0.2f;
  p.colorModificatorB = 0.3f;
  p.additionalModificator = 0.6f;
  p.colorRangeMultiplicator = 0.4f;
  p.badShadowsAngle = 90.0f;
  p.badShadowsSmooth = 0.25f;
  p.depthRange = 50.0f;
  p.depthBloomRange = 2.0f;
  // ARGB again: alpha 0x80 is 128 / 255, about 0.502, red is full, green and blue are zero.
  p.nearPlaneModificator = 0x80FF0000;
  // The two arrays get separate ranges, 1 to 5 and 10 to 14, so that a swap of them would show.
  for (int i = 0; i < 5; ++i) p.a[i] = 1.0f + i, p.b[i] = 10.0f + i;

  // One getter with its answer before and after the import. The getters return floats, integers,
  // flags and vectors, so each lambda reduces its result to one float; having no captures, it
  // converts to the plain function pointer.
  struct Read {
    const char* name;
    float (*read)(const RenderSettings&);
    float withoutPreset, withPreset;
  };
  // The angle is stored in degrees and read in radians: 90 becomes 1.5707963, while the default
  // 1.0471975 is 60 degrees. The anisotropy of 8.9 loses its fraction and reads 8.
  const Read reads[] = {
      {"glowTreshold", [](const RenderSettings& s) { return s.glowTreshold(); }, 0.0f, 0.7f},
      {"glowScale", [](const RenderSettings& s) { return s.glowScale(); }, 1.5f, 2.5f},
      {"glowRadius", [](const RenderSettings& s) { return s.glowRadius(); }, 0.0f, 3.0f},
      {"lodBias", [](const RenderSettings& s) { return s.lodBias(); }, 0.0f, -0.5f},
      {"forceAnysotropy -1 is not forced", [](const RenderSettings& s) { return s.forceAnisotropy() ? 1.0f : 0.0f; },
       0.0f, 0.0f},
      {"anisotropyValue truncated", [](const RenderSettings& s) { return float(s.anisotropyValue()); }, 4.0f, 8.0f},
      {"colorModificatorG", [](const RenderSettings& s) { return s.colorModificator().y; }, 0.0f, 0.2f},
      {"additionalModificator", [](const RenderSettings& s) { return s.additionalModificator(); }, 1.0f, 0.6f},
      {"colorRangeMultiplicator", [](const RenderSettings& s) { return s.colorRangeMultiplicator(); }, 1.0f, 0.4f},
      {"badShadowsAngle in radians", [](const RenderSettings& s) { return s.badShadowsAngle(); }, 1.0471975f,
       1.5707963f},
      {"badShadowsSmooth", [](const RenderSettings& s) { return s.badShadowsSmooth(); }, 1.0f, 0.25f},
      {"depthRange", [](const RenderSettings& s) { return s.depthRange(); }, 100.0f, 50.0f},
      {"depthBloomRange", [](const RenderSettings& s) { return s.depthBloomRange(); }, 1.0f, 2.0f},
      {"near plane red", [](const RenderSettings& s) { return s.nearPlaneModificator().r; }, 1.0f, 1.0f},
      {"near plane green", [](const RenderSettings& s) { return s.nearPlaneModificator().g; }, 1.0f, 0.0f},
      {"near plane alpha byte 128", [](const RenderSettings& s) { return s.nearPlaneModificator().a; }, 1.0f,
       0.502f},
      {"settingType", [](const RenderSettings& s) { return float(s.currentSettingType()); }, -1.0f, 1.0f},
  };
  // This pass must come before the import, while no slot holds a preset. The tolerance of 1e-3
  // leaves room for the rounded 0.502.
  for (const Read& r : reads) EXPECT_NEAR(r.read(settings()), r.withoutPreset, 1e-3f) << r.name << " without";
  ASSERT_TRUE(take(&p));
  for (const Read& r : reads) EXPECT_NEAR(r.read(settings()), r.withPreset, 1e-3f) << r.name << " with";

  float a5[5], b5[5];
  // A capacity of 4 is too small for the five values, so the call refuses even with a preset
  // loaded.
  EXPECT_FALSE(settings().getColorCorrection(a5, 4, b5, 5));
  ASSERT_TRUE(settings().getColorCorrection(a5, 5, b5, 5));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a5[i], 1.0f + i);
    EXPECT_EQ(b5[i], 10.0f + i);
  }
}

// Tunnel zones and per-frame fades, each case from a fresh reset.
TEST_F(RenderSettingsTest, TunnelZonesAndFades) {
  RenderSettingsEIData p = preset(1);
  ASSERT_TRUE(take(&p));
  enum Op { kEnter, kExit, kUpdate, kReset };
  // One call on the settings; volume is used by the enter and exit steps and is null for the
  // others.
  struct Step {
    Op op;
    const char* volume;
  };
  // Named steps keep the table below readable; each case is a sequence of them.
  const Step enterEntrance{kEnter, RenderSettings::kTunnelEntrance}, enterDeep{kEnter, RenderSettings::kTunnelDeep},
      exitEntrance{kExit, RenderSettings::kTunnelEntrance}, exitDeep{kExit, RenderSettings::kTunnelDeep},
      update{kUpdate, nullptr}, reset{kReset, nullptr};
  // The steps of one case and the four values expected once they have all run.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::int32_t state;
    bool blend;
    float exposure, shadowFactor;
  };
  // The state numbers are 0 outside, 1 in the entrance, 2 in the deep part and 3 after leaving the
  // deep part last. The blend starts only when the deep part is entered after the entrance. While
  // it runs, each update raises the exposure by 0.03, from 0.5 to 0.53 to 0.56, where
  // hdr_max_value holds it. The shadow factor drops by 0.2 each time, 1, 0.8, 0.6, 0.4; having
  // passed tunnelShadowMinValue 0.5 it turns, and the fourth update gives 0.42.
  const Case cases[] = {
      {"deep without the entrance: no blend", {enterDeep}, 2, false, 0.5f, 1.0f},
      {"entrance then deep starts the blend", {enterEntrance, enterDeep}, 2, true, 0.5f, 1.0f},
      {"leaving the entrance while deep keeps the blend", {enterEntrance, enterDeep, exitEntrance}, 0, true, 0.5f,
       1.0f},
      {"leaving the deep part after the entrance", {enterEntrance, enterDeep, exitEntrance, exitDeep}, 3, true, 0.5f,
       1.0f},
      {"leaving the deep part from the entrance", {enterEntrance, exitDeep}, 0, false, 0.5f, 1.0f},
      {"leaving the entrance after the deep part ends the blend",
       {enterEntrance, enterDeep, exitDeep, exitEntrance}, 0, false, 0.5f, 1.0f},
      {"a frame of blend: exposure up by fadeStep", {enterEntrance, enterDeep, update}, 2, true, 0.53f, 0.8f},
      {"exposure stops at hdr_max_value", {enterEntrance, enterDeep, update, update}, 2, true, 0.56f, 0.6f},
      {"below its minimum the shadow factor", {enterEntrance, enterDeep, update, update, update}, 2, true, 0.56f,
       0.4f},
      {"... turns and rises by the fade-out rate", {enterEntrance, enterDeep, update, update, update, update}, 2,
       true, 0.56f, 0.42f},
      {"without the blend exposure falls and the factor stays at least 1",
       {enterEntrance, enterDeep, update, update, enterEntrance, update}, 1, false, 0.53f, 1.0f},
      {"resetHdr", {enterEntrance, enterDeep, update, reset}, 0, false, 0.5f, 1.0f},
      {"names are compared exactly", {{kEnter, "tunnel_deep"}, {kEnter, "Tunnel_entrance "}}, 0, false, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on the same settings object, so the rate and the step are put back by hand
    // besides the reset; otherwise a case that turned the shadow fade would pass its rate on to
    // the next.
    settings().resetHdr();
    settings().shadowRate = 1.0f;
    settings().fadeStep = 0;
    for (const Step& s : c.steps) {
      switch (s.op) {
        case kEnter: settings().onVolumeEnter(s.volume, 33.0f); break;
        case kExit: settings().onVolumeExit(s.volume); break;
        case kUpdate: settings().update(0.016f); break;
        case kReset: settings().resetHdr(); break;
      }
    }
    EXPECT_EQ(settings().tunnelState, c.state);
    EXPECT_EQ(settings().tunnelBlend, c.blend);
    EXPECT_NEAR(settings().exposure, c.exposure, 1e-5f);
    EXPECT_NEAR(settings().shadowFactor, c.shadowFactor, 1e-5f);
  }
}

// Notes the kind, name and offset of each field the descriptor visits.
class FieldRecorder : public sei::IMPORT_USER {
 public:
  // The record given here must be the one later passed to visit(), since offsets are measured from
  // its address.
  FieldRecorder(DescrRenderSettingsEIData* d, const RenderSettingsEIData* record)
      : IMPORT_USER(d, 0), base_(reinterpret_cast<const std::byte*>(record)) {}
  bool visitFloat(const char* name, void* field, int count) override { return note('f', name, field, count); }
  bool visitColor(const char* name, void* field, int count) override { return note('c', name, field, count); }
  bool visitInt32(const char* name, void* field, int count) override { return note('i', name, field, count); }
  std::vector<std::string> fields;

 private:
  // Stores one line per field, such as "f ambientIntensity 4 -1": kind, name, byte offset and
  // count. The field's contents are not read.
  bool note(char kind, const char* name, void* field, int count) {
    fields.push_back(std::string(1, kind) + " " + name + " " +
                     std::to_string(static_cast<const std::byte*>(field) - base_) + " " + std::to_string(count));
    return true;
  }
  const std::byte* base_;
};

// The visiting order is part of what is checked, and it is not the order of the offsets:
// glowTreshold at 96 comes before a0 at 56, and additionalModificator at 236 before
// colorRangeMultiplicator at 232.
TEST(RenderSettingsRecordTest, TheDescriptorVisitsEveryNamedFieldAtItsOffsetInItsOrder) {
  // The layout levels store: f32, i32 and ARGB colours at these offsets.
  const char* const want[] = {
      "c ambientColor 0", "f ambientIntensity 4", "f xzAngDirectLightDirection0 8", "f yAngDirectLightDirection0 12",
      "c directLightColor0 16", "f directLightDiffuseIntensity0 20", "f directLightSpecularIntensity0 24",
      "f xzAngDirectLightDirection1 28", "f yAngDirectLightDirection1 32", "c directLightColor1 36",
      "f directLightDiffuseIntensity1 40", "f directLightSpecularIntensity1 44", "f GlobalMultiplicator 48",
      "f GlobalModificator 52", "f glowTreshold 96", "f glowScale 100", "f glowRadius 104", "f a0 56", "f a1 60",
      "f a2 64", "f a3 68", "f b0 76", "f b1 80", "f b2 84", "f b3 88", "f hdr_fade_time 108",
      "f hdr_min_value 112", "f hdr_max_value 116", "f hdr_max_fade_time 120", "f blurDist 124",
      "f blurStrength 128", "f blurSize 132", "f blurVelocity 136", "f blurMaxValue 140",
      "f shadowExtrusionDistance 144", "f shadowDepthBias 148", "f shadowScaleBias 152", "f shadowCamFarPlane 156",
      "f shadowCamNearPlane 160", "f shadowSideback 164", "f tunnelFadeVelocity 168", "f tunnelShadowMinValue 172",
      "f tunnelFadeOutVelocity 176", "i settingType 180", "f tunnelShadowMaxValue 184", "f lodBias 188",
      "f glowStopsScale 192", "f glowStopsRadius 196", "f glowStopsMaximalDistance 200",
      "f glowStopsMaximalDistanceRadius 204", "f glowStopsMaximalDistanceAlpha 208", "i forceAnysotropy 212",
      "f anisotropyValue 216", "f colorModificatorR 220", "f colorModificatorG 224", "f colorModificatorB 228",
      "f additionalModificator 236", "f colorRangeMultiplicator 232", "f environmentMaximalDistanceGroup1 240",
      "f environmentFadeVelocityGroup1 244", "f environmentMaximalDistanceGroup2 248",
      "f environmentFadeVelocityGroup2 252", "f environmentMaximalDistanceGroup3 256",
      "f environmentFadeVelocityGroup3 260", "f environmentMaximalDistanceGroup4 264",
      "f environmentFadeVelocityGroup4 268", "f shadowPerspective 272", "f fadeGameVelocity 276",
      "f fadeSignInVelocity 280", "f fadeGameMinValue 284", "f fadeSignInMinValue 288", "f badShadowsAngle 292",
      "f badShadowsSmooth 296", "f depthRange 300", "f depthBloomRange 304", "c nearPlaneModificator 308",
      "c farPlaneModificator 312"};
  DescrRenderSettingsEIData d;
  RenderSettingsEIData record{};
  FieldRecorder recorder(&d, &record);
  d.visit(&recorder, &record);
  // Stops the test on a different number of fields, because the loop below indexes both lists
  // together.
  ASSERT_EQ(recorder.fields.size(), std::size(want));
  // The descriptor passes a count of -1 for each of these fields, so the table leaves it out and
  // it is appended here.
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(recorder.fields[i], std::string(want[i]) + " -1");
  EXPECT_STREQ(d.name(), "RenderSettingsEIData");
  // The version sits in the high half and the record size in the low half: 0x23 is 35 and 0x140 is
  // 320. A change to either alters the word and with it which stored records are accepted.
  EXPECT_EQ(sei::versionWord(d), 0x00230140u) << "version 35 over 320 bytes";
}

}  // namespace
