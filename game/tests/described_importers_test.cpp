// The game's eleven described-record importers, made as the game makes them, on
// scenes the scene writer makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/records/hdl_single_import.h"
#include "scene/hdl_import.h"
#include "game/records/described_importers.h"
#include "game/records/game_world_records.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

// Adds the game's importers to the scene fixture. They are made after the base is set up, and in
// TearDown the handle is dropped first, so that records are released while their importers still
// exist.
class DescribedImportersTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(game::createDescribedImporters());
  }
  void TearDown() override {
    handle.reset();
    game::destroyDescribedImporters();
    SceneTest::TearDown();
  }

  // Writes a scene with count zero-filled records of one type, each a dependency of the root, and
  // loads it. The result is 0 when the load succeeds; word is stored with each record, and size
  // sets its real length.
  std::int32_t loadSections(const std::string& type, std::uint32_t word, std::uint32_t size, int count) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("records.dat");
    std::vector<std::uint16_t> all;
    for (int i = 0; i < count; ++i)
      all.push_back(w.addSection(tools::scene::describedRecord(type, word, f, std::vector<std::uint8_t>(size))));
    w.setRootDependencies(all);
    write(w, "records/level.sbf");
    return load("records/level.sbf");
  }

};

// One importer's type name, the word its records carry, and whether a load with no consumer for
// them is reported.
struct Row {
  const char* type;
  std::uint32_t word;
  bool required;
};

// The words levels carry: layout version in the high half, record size in the low.
constexpr Row kRows[] = {
    {"RenderSettingsEIData", 0x00230140, true}, {"SloMo", 0x00070040, true},
    {"LoadingScreen", 0x00040200, true},        {"NPC", 0x000A00A0, true},
    {"Seagull", 0x00040050, true},              {"HidingCar", 0x00000050, true},
    {"Dog", 0x00030080, true},                  {"Frog", 0x00060090, true},
    {"StandingFisherman", 0x00030160, true},    {"SittingFisherman", 0x00010090, true},
    {"VibraActionData", 0x00040030, false},
};

TEST_F(DescribedImportersTest, EveryKindImportsUnderItsWordAndReportsAMissingConsumerOnlyWhenRequired) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.type);
    EXPECT_NE(sbf2::findImportHandler(row.type), nullptr);
    // Each row gets its own capture, so a message from an earlier row cannot satisfy this one.
    testing_output::LogCapture traces{"trace", vel::MSG_INFO};
    // The low half of the word gives the size: 0x00070040 means 0x40, or 64 bytes. The load
    // succeeds without a consumer in either case; only the message depends on the row.
    EXPECT_EQ(loadSections(row.type, row.word, row.word & 0xFFFF, 1), 0) << traces.text();
    bool reported = traces.text().find(std::string(">") + row.type + ": sei::HDL_IMPORT absent") != std::string::npos;
    EXPECT_EQ(reported, row.required) << traces.text();
    handle.reset();
  }
}

TEST_F(DescribedImportersTest, ANewerLayoutOfTheSameSizeIsRefused) {
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  // The size still agrees, 64 being 0x40; only the high half differs, 8 against 7, so the version
  // alone causes the refusal.
  EXPECT_NE(loadSections("SloMo", 0x00080040, 64, 1), 0);
  EXPECT_NE(traces.text().find(">SloMo: wrong version [0x00080040(load)!=0x00070040(current)]"), std::string::npos)
      << traces.text();
}

// A consumer that accepts whatever arrives, so the refusal of a second record has to come from its
// base class.
class OneScreen : public sei::HDL_SINGLE_IMPORT<game::DescrLoadingScreenEIData> {
 public:
  bool OnRecordArrived(game::LoadingScreenEIData*) override { return true; }
  void OnRecordReleased(game::LoadingScreenEIData*) override {}
};

TEST_F(DescribedImportersTest, ASecondLoadingScreenFailsTheScene) {
  OneScreen screen;
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  EXPECT_NE(loadSections("LoadingScreen", 0x00040200, 512, 2), 0);
  EXPECT_NE(traces.text().find(">LoadingScreen: sei::HDL_SINGLE_IMPORT: secondary data import!"), std::string::npos)
      << traces.text();
  // The failed scene is dropped while the consumer is still alive, so that its record can be
  // checked afterwards.
  handle.reset();
  EXPECT_EQ(screen.record(), nullptr) << "the first record is released with the scene";
}

TEST_F(DescribedImportersTest, DestroyingUnregistersEveryKind) {
  // TearDown destroys the importers again, so the test makes them anew at its end.
  game::destroyDescribedImporters();
  for (const Row& row : kRows) EXPECT_EQ(sbf2::findImportHandler(row.type), nullptr) << row.type;
  ASSERT_TRUE(game::createDescribedImporters()) << "they are made again after being destroyed";
}

}  // namespace
