// The effect stub in writer-made levels, one after the other, ticked by the
// application's timer collection.
#include "game/effects/vfx_stub_import.h"

#include <gtest/gtest.h>

#include "core/tests/log_capture.h"
#include "fs/streams/file_bin_reader.h"
#include "game/effects/sparks_manager.h"
#include "game/effects/tests/effects_fixture.h"
#include "game/effects/trail_import.h"

namespace vfx_stub {
namespace {

// The level as the stub sees it: whether it has its props yet, and how often it was asked.
struct FakeLevel {
  // Static, because the stub is given a plain function pointer that cannot carry an object. The
  // values outlast a test, so SetUp resets them.
  static inline bool hasProps = false;
  static inline int asked = 0;
  static bool create() {
    // Counted before the answer, so refused requests count as well.
    ++asked;
    return hasProps;
  }
};

// The timer collection is made before the stub and destroyed after it, because the stub ticks as a
// member of that collection.
class VfxStubTest : public effectstest::EffectsSceneTest {
 protected:
  void SetUp() override {
    EffectsSceneTest::SetUp();
    FakeLevel::hasProps = false;
    FakeLevel::asked = 0;
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(VfxStubImport::create(&FakeLevel::create));
  }
  void TearDown() override {
    handle.reset();
    VfxStubImport::destroy();
    ornp::destroyTimerCollection();
    EffectsSceneTest::TearDown();
  }
  void tick() { ornp::getTimerCollection()->Update(0.016f); }
  bool loadStubLevel() {
    // The section carries no data and no references; its presence is the whole message.
    return loadScene({tools::scene::SceneSection{VfxStubImport::kTypeName, VfxStubImport::kVersion, 0, 0, {}, {}}});
  }
};

TEST_F(VfxStubTest, AStubBeforeTheLevelsPropsMakesTheEffectsOnTheFirstTickAfter) {
  ASSERT_TRUE(loadStubLevel());
  EXPECT_TRUE(VfxStubImport::get()->present());
  tick();
  tick();
  // A refused request is repeated on the next tick, one request per tick, until it succeeds.
  EXPECT_EQ(FakeLevel::asked, 2);
  EXPECT_FALSE(VfxStubImport::get()->done());
  FakeLevel::hasProps = true;
  tick();
  EXPECT_TRUE(VfxStubImport::get()->done());
  tick();
  EXPECT_EQ(FakeLevel::asked, 3) << "once made, never again in this level";
}

TEST_F(VfxStubTest, StubsInTwoLevelsInARowBothMakeTheirEffects) {
  FakeLevel::hasProps = true;
  ASSERT_TRUE(loadStubLevel());
  tick();
  EXPECT_EQ(FakeLevel::asked, 1);
  // Releasing the section clears the stub's presence. The second level asks again below, so having
  // finished in the first level must not carry over.
  handle.reset();
  EXPECT_FALSE(VfxStubImport::get()->present());
  tick();
  EXPECT_EQ(FakeLevel::asked, 1) << "a level without a stub makes none";
  ASSERT_TRUE(loadStubLevel());
  tick();
  EXPECT_EQ(FakeLevel::asked, 2);
  EXPECT_TRUE(VfxStubImport::get()->done());
}

TEST(VfxStubOrder, TheStubTicksAtItsOrderAfterTheLevel) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(ornp::createTimerCollection());
  {
    VfxStubImport stub;
    EXPECT_EQ(stub.GetCollection(), ornp::getTimerCollection());
    EXPECT_EQ(static_cast<ornp::HDL_TIMER&>(stub).orderKey(), VfxStubImport::kTimerOrder);
    // Without a level nothing is made and nothing fails.
    std::uint8_t none = 0;
    // A reader over zero bytes is enough, as the section has nothing to read.
    std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(&none, 0, false));
    ASSERT_TRUE(stub.OnDataImport(nullptr, VfxStubImport::kVersion, &none, reader.get(), 0, nullptr));
    ornp::getTimerCollection()->Update(0.016f);
    EXPECT_FALSE(stub.done());
  }
  ornp::destroyTimerCollection();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

// Every importer of these effects reads one section version and refuses the
// others with a message.
TEST(EffectSectionVersions, OtherVersionsAreRefused) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  {
    game::SparksManager sparks;
    trail::TrailImport trails;
    VfxStubImport stub(nullptr);
    // More bytes than a trail record's 32, so a refusal does not come from data that is too short
    // for it.
    std::uint8_t bytes[64] = {};
    std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(bytes, sizeof bytes, false));
    // For each importer the versions step over one number: 5 for the sparks, 10 for the trails and
    // 2 for the stub.
    const struct {
      sbf2::HDL_IMPORT* importer;
      std::uint32_t version;
    } cases[] = {{&sparks, 4}, {&sparks, 6}, {&sparks, 0}, {&trails, 9}, {&trails, 11},
                 {&stub, 1},   {&stub, 3}};
    for (const auto& c : cases) {
      // A new capture per case, so a message from an earlier case cannot satisfy this one.
      testing_output::LogCapture log;
      EXPECT_FALSE(c.importer->OnDataImport(nullptr, c.version, bytes, reader.get(), 0, nullptr))
          << c.importer->typeName() << " " << c.version;
      EXPECT_NE(log.text().find("version"), std::string::npos) << log.text();
    }
    // A refused section must leave no trace in its importer.
    EXPECT_EQ(sparks.settings(), nullptr);
    EXPECT_EQ(trails.data(), nullptr);
    EXPECT_FALSE(stub.present());
  }
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

}  // namespace
}  // namespace vfx_stub
