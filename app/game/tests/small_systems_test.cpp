// The input checker, the stub-section importer and the slow-motion record,
// on scenes the scene writer makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/game/game/input_checker.h"
#include "app/game/game/stub_import.h"
#include "app/ornp/hdl_timer.h"
#include "game/level/slo_mo.h"
#include "game/level/slo_mo_record.h"
#include "scene/records/obj_importer.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

// Gives a test a collection of its own, which it passes explicitly to the timers that join it.
class Timers : public ornp::HDL_TIMER_COLLECTION {};

TEST(InputCheckerTest, ItRunsFirstAndCountsThePlainStepsWhateverTheTimeScale) {
  Timers timers;
  // This timer joins with the number 11 before the checker exists, yet the checker ends up at the
  // head, so the place in the list does not follow the order of creation.
  ornp::HDL_TIMER later(11, &timers);
  ASSERT_TRUE(game::InputChecker::create(&timers));
  game::InputChecker* checker = game::InputChecker::get();
  EXPECT_EQ(timers.list().head(), checker);
  EXPECT_EQ(checker->GetTimeMode(), ornp::kTimePlain);
  EXPECT_EQ(checker->elapsed(), 0.0f);
  timers.Update(0.5f);
  // Slow motion scales the collection; the checker still sees the frame step.
  timers.SetTimeScale(0.25f);
  // A scaled step would add 0.25 * 0.25 = 0.0625 and end at 0.5625; the expected 0.75 is the plain
  // sum 0.5 + 0.25.
  timers.Update(0.25f);
  EXPECT_FLOAT_EQ(checker->elapsed(), 0.75f);
  // The checker has to go before the local collection it was created on; with it gone, the older
  // timer is the head.
  game::InputChecker::destroy();
  EXPECT_EQ(timers.list().head(), &later);
}

class SmallSystemsSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(sei::createImporter<game::DescrSloMoData>());
    ASSERT_TRUE(game::SloMo::create());
    ASSERT_TRUE(game::EIStubImport::create());
  }
  void TearDown() override {
    // The level goes first, while the importers for its sections still exist; the rest is then
    // undone in the reverse order of SetUp.
    handle.reset();
    game::EIStubImport::destroy();
    game::SloMo::destroy();
    sei::destroyImporter<game::DescrSloMoData>();
    SceneTest::TearDown();
  }

  // A level whose root needs the given sections; every one in the level's file.
  std::int32_t loadLevel(const std::vector<tools::scene::SceneSection>& sections) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("level.dat");
    std::vector<std::uint16_t> all;
    // The loop takes copies because the file number is filled in here and the copy is then moved
    // into the writer.
    for (tools::scene::SceneSection s : sections) {
      s.file = f;
      all.push_back(w.addSection(std::move(s)));
    }
    w.setRootDependencies(all);
    write(w, "small/level.sbf");
    return load("small/level.sbf");
  }

  // The version goes into the upper 16 bits and the record size into the lower 16, so version 7
  // gives 0x70000 plus the size; the size must stay below 65536. The bytes are the record's own
  // memory layout.
  static tools::scene::SceneSection sloMo(std::uint32_t version, const game::SloMoData& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return tools::scene::describedRecord("SloMo", version << 16 | sizeof record, 0, bytes);
  }
};

TEST_F(SmallSystemsSceneTest, StubSectionsOfAnyVersionAreTaken) {
  for (std::uint32_t version : {0u, 1u, 77u}) {
    tools::scene::SceneSection stub = scenetest::section("StubSection", 0, {}, 0, "anything at all");
    stub.version = version;
    EXPECT_EQ(loadLevel({stub}), 0) << "version " << version;
  }
}

TEST_F(SmallSystemsSceneTest, WithoutASloMoSectionThereIsNoPresetAndNoSlowMotion) {
  EXPECT_EQ(loadLevel({scenetest::section("StubSection", 0)}), 0);
  EXPECT_EQ(game::SloMo::preset(), nullptr);
  EXPECT_EQ(game::slowMotionFactor(game::SloMo::preset(), 1.0f), 1.0f);
}

TEST_F(SmallSystemsSceneTest, AVersionSevenSloMoGivesItsFieldsAndVersionSixIsRefused) {
  game::SloMoData record{};
  record.forceSloMo = 1;
  record.EnterDegree = 30.0f;
  record.ExitHeight = 1.5f;
  record.TimeCoef = 0.25f;
  record.MinDuration = 2.0f;
  record.BlurAmount = 0.75f;
  record.b3 = 9.0f;
  ASSERT_EQ(loadLevel({sloMo(7, record)}), 0);
  const game::SloMoData* preset = game::SloMo::preset();
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->forceSloMo, 1);
  EXPECT_EQ(preset->EnterDegree, 30.0f);
  EXPECT_EQ(preset->ExitHeight, 1.5f);
  EXPECT_EQ(preset->MinDuration, 2.0f);
  EXPECT_EQ(preset->BlurAmount, 0.75f);
  EXPECT_EQ(preset->b3, 9.0f);
  EXPECT_FLOAT_EQ(game::slowMotionFactor(preset, 1.0f), 0.25f);
  // Dropping the version 7 preset here lets the last check show that the refused load stored
  // nothing.
  handle.reset();
  EXPECT_EQ(game::SloMo::preset(), nullptr) << "the release forgets the record";

  // The same record goes in again, so the version number alone causes the refusal.
  EXPECT_NE(loadLevel({sloMo(6, record)}), 0);
  EXPECT_EQ(game::SloMo::preset(), nullptr);
}

}  // namespace
