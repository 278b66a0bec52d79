// Vibration actions that reach the game through a scene the scene writer makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/records/obj_importer.h"
#include "input/vdm/game_vibra_system.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using vdm::DescrVibraActionData;
using vdm::VibraActionData;

// The version word scenes carry: version 4 over 48 bytes.
constexpr std::uint32_t kVersionWord = 0x00040030;

// A scene stores the record as its memory image, so all 48 bytes are copied, the undescribed tail
// included.
std::vector<std::uint8_t> bytes(const VibraActionData& a) {
  std::vector<std::uint8_t> out(sizeof a);
  std::memcpy(out.data(), &a, sizeof a);
  return out;
}

// Loads written scenes through the real importer into the game's vibration system. The system's
// constructor takes the timer collection, so the collection is created before it and destroyed
// after it. The loaded scene's handle is dropped first of all, while the system and importer still
// exist.
class VibraSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(sei::createImporter<DescrVibraActionData>());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(vdm::GameVibraSystem::create());
  }
  void TearDown() override {
    handle.reset();
    vdm::GameVibraSystem::destroy();
    ornp::destroyTimerCollection();
    sei::destroyImporter<DescrVibraActionData>();
    SceneTest::TearDown();
  }

  // A scene of one record section per action, in order; the load's result.
  std::int32_t loadActions(const std::vector<VibraActionData>& actions) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("vibra.dat");
    // Every section is made a root dependency, in the order of the actions; the replacement test
    // relies on the later record being imported last.
    std::vector<std::uint16_t> all;
    for (const VibraActionData& a : actions)
      all.push_back(w.addSection(tools::scene::describedRecord("VibraActionData", kVersionWord, f, bytes(a))));
    w.setRootDependencies(all);
    write(w, "vibra/level.sbf");
    return load("vibra/level.sbf");
  }

  static vdm::GameVibraSystem* game() { return vdm::GameVibraSystem::get(); }
};

TEST(VibraActionDescriptor, VersionFourOver48BytesAndNoConsumerNeeded) {
  EXPECT_EQ(sei::versionWord(DescrVibraActionData()), kVersionWord);
  EXPECT_EQ(sizeof(VibraActionData), 48u);
  EXPECT_FALSE(DescrVibraActionData().OnIsImportRequired());
}

TEST_F(VibraSceneTest, ASecondRecordForOneNumberReplacesTheFirst) {
  ASSERT_EQ(loadActions({{2, 0.1f, 0.2f, 0.3f, 10, 0, 0, 0, 0}, {2, 0.1f, 0.2f, 0.3f, 20, 0, 0, 0, 0},
                         {7, 0.5f, 0.5f, 0.5f, 30, 0.2f, 0.1f, 0, 1}}),
            0)
      << reports.text();
  ASSERT_NE(game()->getAction(2), nullptr);
  EXPECT_EQ(game()->getAction(2)->MaxPowerB, 20);
  ASSERT_NE(game()->getAction(7), nullptr);
  // The initialiser follows the order of the struct, where DelayTimeS comes before RotateTimeS, so
  // 0.2 is the delay and 0.1 the running time.
  EXPECT_FLOAT_EQ(game()->getAction(7)->DelayTimeS, 0.2f);
  // An action with AddOnce set is still handed out here because its PatternActive was stored as 0.
  EXPECT_EQ(game()->getAction(7)->AddOnce, 1);
  EXPECT_EQ(game()->getAction(0), nullptr);
}

TEST_F(VibraSceneTest, AnActionNumberedEightFailsTheScene) {
  // The capture has to exist before the load, since the message is traced during the import.
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  // Numbers run from 0 to 7, so 8 is the first one refused; OnDataImport returns false and the
  // whole load reports an error.
  EXPECT_NE(loadActions({{8, 0.1f, 0.2f, 0.3f, 10, 0, 0, 0, 0}}), 0);
  EXPECT_NE(traces.text().find(">VibraActionData: action 8 outside 0-7"), std::string::npos) << traces.text();
  for (std::int32_t n = 0; n < vdm::kVibraActions; ++n) EXPECT_EQ(game()->getAction(n), nullptr) << n;
}

}  // namespace
