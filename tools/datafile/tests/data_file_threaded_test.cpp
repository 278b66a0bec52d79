/*
 * These tests load data files that really lie on disk, so a driver thread does the reading while
 * the test thread drives or destroys the loader. The fixture mounts a temporary folder at the root
 * and fills it with a level file and two texture files the level refers to. One test polls the
 * loader, one loads synchronously, and one drops loaders in mid-read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "datamng/async_file_loader.h"
#include "datamng/tests/datamng_fixture.h"
#include "fs/async/driver_host_path.h"
#include "fs/tests/temp_dir.h"
#include "loader_fixture.h"

namespace {

using datamng::AsyncFileLoader;
using datamng::ExtPointerData;
using tools::datafile::DataFileWriter;

// Files on disk, read by the local-folder driver's own thread.
class ThreadedLoaderTest : public datamngtest::DatamngTest {
 protected:
  // A fatal assertion here makes gtest skip the test body, so no load runs against a missing
  // mount.
  void SetUp() override {
    DatamngTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
    auto driver = fs::async::win32::createWin32PathDriver(16, dir.path().c_str(), false);
    ASSERT_TRUE(driver);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
  }
  void write(const std::string& name, DataFileWriter& w) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(w.write(&bytes)) << w.error();
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Many blocks, so reads complete while the owner registers.
  void writeLevel() {
    DataFileWriter level;
    // Sizes and letters vary with i: part27 is 1027 bytes of 'b'.
    for (int i = 0; i < 40; ++i) level.addRaw("part" + std::to_string(i), std::string(1000 + i, 'a' + i % 26));
    level.add(datafiletest::referring("level", {"tex/a", "tex/b"}));
    write("level", level);
    for (const char* t : {"tex/a", "tex/b"}) {
      DataFileWriter tex;
      tex.addRaw(t, std::string(5000, 't'));
      write(t, tex);
    }
  }

  TempDir dir;
};

TEST_F(ThreadedLoaderTest, AFrameByFrameLoadRegistersEveryBlock) {
  writeLevel();
  AsyncFileLoader loader("level", true, true);
  loader.start();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline keeps a stalled load from hanging the run; the state check after the loop then
  // fails.
  while (loader.state() != AsyncFileLoader::kDone && loader.state() != AsyncFileLoader::kFailed &&
         std::chrono::steady_clock::now() < deadline) {
    loader.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  for (int i = 0; i < 40; ++i) {
    ExtPointerData part(("part" + std::to_string(i)).c_str());
    ASSERT_NE(part.get(), nullptr) << i;
    // Byte 999 is the last one of part0, the shortest block, so the index is in range for every
    // part.
    EXPECT_EQ(static_cast<const char*>(part.get())[999], 'a' + i % 26);
  }
  EXPECT_TRUE(table().isResolved("tex/b"));
}

TEST_F(ThreadedLoaderTest, ASynchronousLoadWaitsForTheReaderThread) {
  writeLevel();
  ExtPointerData level = datamng::loadNameSync("level");
  ASSERT_TRUE(level.isResolved()) << reports.text();
  auto* slots = static_cast<ExtPointerData*>(level.get());
  // Slot 1 lies at byte 8 and refers to tex/b, whose 5000 bytes go up to 313 * 16 = 5008.
  EXPECT_EQ(slots[1].getSize(), 5008u);  // rounded up to the alignment
}

TEST_F(ThreadedLoaderTest, ALoaderDestroyedWhileReadingWaitsForItsRead) {
  writeLevel();
  for (int round = 0; round < 20; ++round) {
    AsyncFileLoader loader("level", true, true);
    loader.start();
    // Odd rounds get one update before destruction and even rounds none, so the loader dies at
    // different stages.
    if (round % 2) loader.update();
  }
  EXPECT_FALSE(table().isResolved("part0"));
}

}  // namespace
