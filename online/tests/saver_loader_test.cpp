/*
 * Drives the save block through a service folder on disk and checks the reports that reach the
 * event hub. A save waits until the timer collection is updated, then writes and reports. A load
 * reports inside the call when the service is up and stays pending while it is down. The result of
 * load() and the reported result are separate: a short file or a damaged block still returns true,
 * with "load:0" as the report. The last test checks that script code can find both memory blocks
 * for as long as they exist.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "online/game/saver_loader.h"
#include "online/game/storage.h"
#include "platform/service/tests/service_fixture.h"
#include "script/lua/wrap/memory_blocks.h"

namespace {

using game::SaverLoader;

constexpr std::size_t kPoolSize = 256 * 1024;

// What the game-event hub hands on: "load:1", "save:0" ...
struct Reports : orn::GameEventHandler {
  void onDataLoadingFinished(bool ok) override { log.push_back(std::string("load:") + (ok ? "1" : "0")); }
  void onDataSavingFinished(bool ok) override { log.push_back(std::string("save:") + (ok ? "1" : "0")); }
  std::vector<std::string> log;
};

class SaveSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service::init(folder.path().c_str()));
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&reports));
    saver = std::make_unique<SaverLoader>(
        mem::createBufferPool(SaverLoader::kPoolName, kPoolSize, mem::getSystemDefaultPool(), true), &timers);
  }
  void TearDown() override {
    // The saver goes first, while the hub it reports to still exists.
    saver.reset();
    orn::GameEventManager::destroy();
  }

  std::uint8_t* block() { return static_cast<std::uint8_t*>(saver->lockMemory()); }
  // The saver was given this collection, so its pending work moves on here, one sixtieth of a
  // second at a time.
  void step() { timers.Update(1.0f / 60.0f); }
  std::string file() { return folder.read("remote/MainData.dat"); }
  void putFile(const std::string& bytes) { folder.write("remote/MainData.dat", bytes); }

  service_testing::ServiceFolder folder;
  ornp::HDL_TIMER_COLLECTION timers;
  Reports reports;
  std::unique_ptr<SaverLoader> saver;
};

TEST_F(SaveSystem, NothingPendingAnswersFalse) {
  EXPECT_FALSE(saver->isSaveLoadComplete());
  step();
  EXPECT_TRUE(reports.log.empty());
  EXPECT_FALSE(saver->isSaveDataOwnedByOtherUser());
  EXPECT_EQ(saver->size(), SaverLoader::kBlockSize);
  EXPECT_TRUE(saver->storage().isValid(SaverLoader::kActiveKey));
}

TEST_F(SaveSystem, TwoSavesBeforeAStepWriteOnceAndReportOnce) {
  EXPECT_TRUE(saver->save(nullptr, nullptr, nullptr, false));
  // Joins the save already pending: one write and one report cover both.
  EXPECT_TRUE(saver->save("a", "b", "c", true));
  EXPECT_TRUE(reports.log.empty());
  step();
  EXPECT_EQ(reports.log, std::vector<std::string>{"save:1"});
  EXPECT_EQ(file().size(), SaverLoader::kBlockSize);
  // With the file gone, a second write would show up as a new file.
  std::filesystem::remove(folder.service("remote/MainData.dat"));
  step();
  EXPECT_EQ(reports.log.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.service("remote/MainData.dat")));
}

TEST_F(SaveSystem, ClearThenSaveStoresZeroBytes) {
  std::memset(block(), 0xAB, SaverLoader::kBlockSize);
  saver->clear();
  saver->save(nullptr, nullptr, nullptr, false);
  step();
  EXPECT_EQ(file(), std::string(SaverLoader::kBlockSize, '\0'));
}

TEST_F(SaveSystem, ALoadReportsInsideTheCallAndAnOlderPendingOneAtTheNextStep) {
  // With the service down the load is accepted but cannot run, and a step neither reports nor
  // drops it.
  service::shutdown();
  EXPECT_TRUE(saver->load());
  EXPECT_TRUE(saver->isLoadPending());
  step();
  EXPECT_TRUE(reports.log.empty());

  ASSERT_TRUE(service::init(folder.path().c_str()));
  std::string saved(SaverLoader::kBlockSize, '\x5A');
  putFile(saved);
  EXPECT_TRUE(saver->load());
  EXPECT_EQ(reports.log, std::vector<std::string>{"load:1"});
  EXPECT_EQ(std::memcmp(block(), saved.data(), saved.size()), 0);
  // The second "load:1" belongs to the load left pending earlier. The step after it reports
  // nothing, so that load is used up.
  step();
  EXPECT_EQ(reports.log, (std::vector<std::string>{"load:1", "load:1"}));
  step();
  EXPECT_EQ(reports.log.size(), 2u);
}

TEST_F(SaveSystem, ALoadWithoutAFileReportsFalse) {
  EXPECT_FALSE(saver->load());
  EXPECT_EQ(reports.log, std::vector<std::string>{"load:0"});
}

TEST_F(SaveSystem, AWritePastTheBlockMakesEveryReportFalse) {
  // A full-sized file, so the load can fail through the guard word alone.
  putFile(std::string(SaverLoader::kBlockSize, '\x01'));
  // A stray write just past the block lands on the guard word.
  block()[SaverLoader::kBlockSize] ^= 0xFF;
  saver->save(nullptr, nullptr, nullptr, false);
  step();
  EXPECT_TRUE(saver->load());
  EXPECT_EQ(reports.log, (std::vector<std::string>{"save:0", "load:0"}));
}

TEST_F(SaveSystem, AFailedWriteAndAShortFileReportFalse) {
  // A directory in the place of the temporary file makes the write fail.
  ASSERT_EQ(::mkdir(folder.service("remote/MainData.dat.tmp").c_str(), 0700), 0);
  saver->save(nullptr, nullptr, nullptr, false);
  step();
  EXPECT_EQ(reports.log, std::vector<std::string>{"save:0"});
  // A failed save is not kept for another try.
  EXPECT_FALSE(saver->isSavePending());
  EXPECT_FALSE(saver->writeToCloud());

  // A short file leaves the block as it was.
  putFile(std::string(100, '\x22'));
  // A fill unlike the file's 0x22 shows that not even the first 100 bytes were copied.
  std::memset(block(), 0x11, SaverLoader::kBlockSize);
  EXPECT_TRUE(saver->load());
  EXPECT_EQ(reports.log.back(), "load:0");
  EXPECT_FALSE(saver->readFromCloud());
  for (std::uint32_t i = 0; i < SaverLoader::kBlockSize; ++i) ASSERT_EQ(block()[i], 0x11) << i;
}

TEST_F(SaveSystem, LoadNowAnswersAtOnceWhenTheLoadIsDoneInTheCall) {
  putFile(std::string(SaverLoader::kBlockSize, '\x33'));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(saver->loadNow());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(block()[SaverLoader::kBlockSize - 1], 0x33);
}

TEST_F(SaveSystem, LoadNowGivesUpWhileTheUserStaysLoggedOff) {
  service::shutdown();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(saver->loadNow(1000));
  auto waited = std::chrono::steady_clock::now() - start;
  // The limit is in milliseconds: the call must use up its 1000 before it gives up. The upper
  // bound is only slack for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::seconds(30));
  // Giving up ends the wait, not the load.
  EXPECT_TRUE(saver->isLoadPending());
}

TEST_F(SaveSystem, BothBlocksBoundTheScriptsPickles) {
  std::size_t left = 0;
  ASSERT_TRUE(lua::wrap::findMemoryBlock(block() + 16, &left));
  // The count runs from the pointer to the block's end, so 16 bytes in leaves kBlockSize - 16. The
  // address just past the block belongs to no block.
  EXPECT_EQ(left, SaverLoader::kBlockSize - 16);
  EXPECT_FALSE(lua::wrap::findMemoryBlock(block() + SaverLoader::kBlockSize, &left));

  ASSERT_TRUE(game::Storage::create());
  game::Storage* storage = game::Storage::get();
  EXPECT_EQ(storage->size(), 16384u);
  void* memory = storage->memory();
  EXPECT_EQ(static_cast<void*>(storage), memory);
  static_cast<std::uint8_t*>(memory)[100] = 7;
  EXPECT_EQ(storage->memory(), memory);
  ASSERT_TRUE(lua::wrap::findMemoryBlock(static_cast<std::uint8_t*>(memory) + 100, &left));
  EXPECT_EQ(left, game::Storage::kSize - 100);
  storage->clear();
  EXPECT_EQ(static_cast<std::uint8_t*>(memory)[100], 0);
  game::Storage::destroy();
  // From here on the address serves as a lookup value and is not read.
  EXPECT_FALSE(lua::wrap::findMemoryBlock(memory, &left));

  // Kept beforehand, since block() needs a living saver.
  std::uint8_t* saveBlock = block();
  saver.reset();
  EXPECT_FALSE(lua::wrap::findMemoryBlock(saveBlock, &left));
}

}  // namespace
