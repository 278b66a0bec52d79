/*
 * Checks the blocking load of a scene file in two stages. Scripted answers first test the wait
 * loop alone: when it steps, when it pauses and when it stops. Real and damaged files then go
 * through the holder, whose create() finishes the load before it returns and whose destroy() takes
 * the scene and the shared loader class with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/game/gprj/db_file_loader.h"
#include "scene/loader_class.h"
#include "tools/scene/tests/scene_fixture.h"

namespace gprj {
namespace {

using Clock = std::chrono::steady_clock;

// Answers a script of step results and notes when each step came.
struct ScriptedLoader {
  // Step n receives answer n. at() throws once the script runs out, so a loop that fails to stop
  // ends the test instead of spinning.
  std::int32_t ProcessYield(std::uint32_t budget) {
    EXPECT_EQ(budget, DB_FILE_LOADER::kStepBudgetMs);
    times.push_back(Clock::now());
    return answers.at(times.size() - 1);
  }
  std::vector<std::int32_t> answers;
  std::vector<Clock::time_point> times;
};

// A start value other than SBF_RC_IN_PROGRESS comes straight back without a step, and that
// includes SBF_RC_PENDING, which keeps the loop going only as the answer of a step.
TEST(DbFileLoaderWaitTest, OnlyALoadInProgressIsStepped) {
  for (std::int32_t start : {sbf2::SBF_RC_SUCCESS, sbf2::SBF_RC_PENDING, sbf2::SBF_RC_NO_MEMORY, sbf2::SBF_RC_NO_FILE,
                             sbf2::SBF_RC_FAIL}) {
    ScriptedLoader loader;
    EXPECT_EQ(DB_FILE_LOADER::waitForLoad(loader, start), start);
    EXPECT_TRUE(loader.times.empty()) << start;
  }
}

TEST(DbFileLoaderWaitTest, StepsUntilTheFirstFinalAnswer) {
  for (std::int32_t last : {sbf2::SBF_RC_SUCCESS, sbf2::SBF_RC_NO_MEMORY, sbf2::SBF_RC_NO_FILE, sbf2::SBF_RC_FAIL}) {
    ScriptedLoader loader;
    // In progress, pending and the unknown 7 all keep the loop going; the fifth answer ends it.
    // The sixth is there to show up in the result if the loop steps too far.
    loader.answers = {sbf2::SBF_RC_IN_PROGRESS, sbf2::SBF_RC_PENDING, 7, sbf2::SBF_RC_IN_PROGRESS, last,
                      sbf2::SBF_RC_FAIL};
    EXPECT_EQ(DB_FILE_LOADER::waitForLoad(loader, sbf2::SBF_RC_IN_PROGRESS), last);
    EXPECT_EQ(loader.times.size(), 5u) << last;
  }
}

TEST(DbFileLoaderWaitTest, AWaitOnAReadPausesBeforeTheNextStep) {
  ScriptedLoader loader;
  loader.answers = {sbf2::SBF_RC_PENDING, sbf2::SBF_RC_PENDING, sbf2::SBF_RC_SUCCESS};
  DB_FILE_LOADER::waitForLoad(loader, sbf2::SBF_RC_IN_PROGRESS);
  ASSERT_EQ(loader.times.size(), 3u);
  // Three steps leave two gaps, each after a pending answer. Only the lower bound is checked,
  // since a sleep may last longer than asked.
  for (std::size_t i = 1; i < loader.times.size(); ++i)
    EXPECT_GE(loader.times[i] - loader.times[i - 1], DB_FILE_LOADER::kPendingPause);
}

class DbFileLoaderTest : public scenetest::SceneTest {
 protected:
  // Tests may have destroyed either object already, so both calls must tolerate having nothing to
  // do. They come before the base removes what the scene was loaded with.
  void TearDown() override {
    DB_FILE_LOADER::destroy();
    sbf2::LOADER_CLASS::destroyInstance();
    SceneTest::TearDown();
  }
};

TEST_F(DbFileLoaderTest, LoadsTheSceneBeforeTheConstructorReturns) {
  tools::scene::SceneWriter w;
  w.setRootDependencies({w.addSection(scenetest::section("Mesh", 0))});
  write(w, "db/db.sbf");
  ASSERT_TRUE(DB_FILE_LOADER::create("db/db.sbf"));
  ASSERT_NE(DB_FILE_LOADER::get()->loader, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"import Mesh 1", "after Mesh 1"}));
  EXPECT_NE(sbf2::LOADER_CLASS::instance(), nullptr);
  // The scene goes with the holder, and the loader class with it.
  DB_FILE_LOADER::destroy();
  EXPECT_EQ(calls.back(), "release Mesh 1");
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), nullptr);
}

// A failed load does not make create() fail: the holder and its loader exist, but no importer was
// called.
TEST_F(DbFileLoaderTest, AMissingFileLeavesTheHolderInPlace) {
  ASSERT_TRUE(DB_FILE_LOADER::create("db/none.sbf"));
  EXPECT_NE(DB_FILE_LOADER::get()->loader, nullptr);
  EXPECT_TRUE(calls.empty());
}

// An instance that already exists is used and not replaced, yet destroying the holder destroys it
// too, so its creator must not keep the pointer.
TEST_F(DbFileLoaderTest, KeepsTheLevelLoadersClassAndDestroysItAllTheSame) {
  sbf2::LOADER_CLASS* levels = sbf2::LOADER_CLASS::createInstance(1);
  ASSERT_NE(levels, nullptr);
  ASSERT_TRUE(DB_FILE_LOADER::create("db/none.sbf"));
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), levels);
  DB_FILE_LOADER::destroy();
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), nullptr);
}

// This is the reverse order of destruction: the holder has to cope with the loader class being
// gone before it.
TEST_F(DbFileLoaderTest, OutlivingTheLoaderClassIsHarmless) {
  ASSERT_TRUE(DB_FILE_LOADER::create("db/none.sbf"));
  sbf2::LOADER_CLASS::destroyInstance();
  DB_FILE_LOADER::destroy();
  EXPECT_EQ(sbf2::LOADER_CLASS::instance(), nullptr);
}

TEST_F(DbFileLoaderTest, AMalformedSceneEndsTheLoadWithAReport) {
  tools::scene::SceneWriter w;
  w.setRootDependencies({w.addSection(scenetest::section("Mesh", 0))});
  std::vector<std::vector<std::uint8_t>> files;
  ASSERT_TRUE(w.write(&files, nullptr)) << w.error();
  // A valid scene, from which the second case keeps the first half: it starts correctly and then
  // breaks off.
  const std::string whole(files[0].begin(), files[0].end());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"db/garbage.sbf", "this is not a scene file"},
               {"db/half.sbf", whole.substr(0, whole.size() / 2)},
               {"db/empty.sbf", ""}};
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    ASSERT_TRUE(DB_FILE_LOADER::create(c.name)) << c.name;
    EXPECT_NE(DB_FILE_LOADER::get()->loader, nullptr);
    EXPECT_TRUE(calls.empty()) << c.name;
    // Each round needs its own holder, so this one goes before the next create().
    DB_FILE_LOADER::destroy();
  }
  // The reports of the three files are gathered in one text, so this asks for a report from the
  // group as a whole.
  EXPECT_FALSE(reports.text().empty());
}

}  // namespace
}  // namespace gprj
