// Lighting presets that reach the render settings through scenes the scene writer makes.
#include <gtest/gtest.h>

#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/records/obj_importer.h"
#include "game/render/render_settings.h"
#include "game/tests/render_settings_fixture.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using game::DescrRenderSettingsEIData;
using game::RenderSettings;
using game::RenderSettingsEIData;

class RenderSettingsSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The importer and the settings must both exist before a load, because the load hands each
    // record to the settings through the importer.
    ASSERT_TRUE(sei::createImporter<DescrRenderSettingsEIData>());
    ASSERT_TRUE(RenderSettings::create());
  }
  void TearDown() override {
    // Unloading the scene empties the preset slots, so it has to happen while the settings and the
    // importer still exist.
    handle.reset();
    RenderSettings::destroy();
    sei::destroyImporter<DescrRenderSettingsEIData>();
    SceneTest::TearDown();
  }

  // A scene of one record section per preset; the load's result.
  std::int32_t loadPresets(const std::vector<RenderSettingsEIData>& presets, std::uint32_t versionWord) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("lights.dat");
    std::vector<std::uint16_t> all;
    for (const RenderSettingsEIData& p : presets)
      all.push_back(w.addSection(
          tools::scene::describedRecord("RenderSettingsEIData", versionWord, f, tools::scene::recordBytes(p))));
    // Every section is made a root dependency, in the order of the presets, and that order decides
    // which slot each preset takes.
    w.setRootDependencies(all);
    write(w, "lights/level.sbf");
    return load("lights/level.sbf");
  }

  static RenderSettings& settings() { return *RenderSettings::get(); }
  // The version word the current descriptor reports, for tests that want their records accepted.
  static std::uint32_t word() { return sei::versionWord(DescrRenderSettingsEIData()); }
};

TEST_F(RenderSettingsSceneTest, PresetsLoadIntoSlotsInSceneOrderAndAreSelectedByType) {
  ASSERT_EQ(loadPresets({rstest::preset(4), rstest::preset(7)}, word()), 0) << reports.text();
  ASSERT_NE(settings().presets[0], nullptr);
  ASSERT_NE(settings().presets[1], nullptr);
  // Nothing has been selected yet, so slot 0 is current and its type 4 is the answer.
  EXPECT_EQ(settings().presets[0]->settingType, 4);
  EXPECT_EQ(settings().currentSettingType(), 4);
  settings().setRenderSetting(7);
  // The selector takes a type but current is a slot index: type 7 sits in slot 1.
  EXPECT_EQ(settings().current, 1);
  EXPECT_FLOAT_EQ(settings().currentPreset()->fadeGameMinValue, 0.2f);
  handle.reset();
  EXPECT_EQ(settings().presets[0], nullptr) << "unloading the scene frees the slots";
  EXPECT_EQ(settings().presets[1], nullptr);
  // Unloading clears the pointers only; the index still names slot 1, now empty.
  EXPECT_EQ(settings().current, 1);
}

TEST_F(RenderSettingsSceneTest, ANinthPresetFailsTheSceneWithTheImportersReport) {
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  // All nine share type 1, so repeated types are no obstacle; it is the count that exceeds the
  // eight slots.
  EXPECT_NE(loadPresets(std::vector<RenderSettingsEIData>(9, rstest::preset(1)), word()), 0);
  EXPECT_NE(traces.text().find(">RenderSettingsEIData: OnDataImport() failed"), std::string::npos) << traces.text();
}

TEST_F(RenderSettingsSceneTest, AnotherLayoutVersionIsRefused) {
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  // The size half, 320, matches the current record and only the version half differs, 34 against
  // 35, so the refusal can come from the version alone.
  EXPECT_NE(loadPresets({rstest::preset(1)}, (34u << 16) | 320u), 0);
  EXPECT_NE(traces.text().find(">RenderSettingsEIData: wrong version"), std::string::npos) << traces.text();
  for (RenderSettingsEIData* p : settings().presets) EXPECT_EQ(p, nullptr);
}

}  // namespace
