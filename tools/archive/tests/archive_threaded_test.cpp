/*
 * Reads archives from real files in a temporary folder, through the mount table and a local-folder
 * driver with its own reader thread. The fixture mounts the folder at the root; a test packs
 * archives into it and then either opens a driver by path or calls the game's mount functions.
 * Worker threads share an open file or an archive and count wrong results in an atomic, which the
 * main thread checks after joining them. Threads are joined before files are closed, and files are
 * closed before their driver goes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/archive/game_mounts.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/handler.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"
#include "fs/tests/temp_dir.h"
#include "tools/archive/tests/archive_fixture.h"

namespace {

using fs::async::File;
using fs::async::MountTable;

// An install folder with the game's archives, read through a local-folder
// root driver and its reader thread.
class GameMountsTest : public ::testing::Test {
 protected:
  // The table must exist before the root is mounted. Paths such as /a.ga, which the archive
  // drivers open, are resolved through this root.
  void SetUp() override {
    ASSERT_TRUE(MountTable::create());
    ASSERT_TRUE(MountTable::get()->mount(fs::async::win32::createWin32PathDriver(128, dir.path().c_str(), false), "/"));
  }
  // The table goes here, while dir, being a member, still exists.
  void TearDown() override { MountTable::destroy(); }

  // Writes one archive into the mounted folder with blocks of 4096 bytes and units of 512; the
  // sizes in multiples of 4096 further down rest on this. It returns nothing because the ASSERT
  // macros need a void function.
  void pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
            std::uint32_t decoder = ga::kDecodeVarDictionary) {
    ta::ArchiveWriter w(ta::WriterOptions{4096, 512});
    for (const auto& [path, content] : files) ASSERT_TRUE(w.addFile(path, content, encoding(decoder))) << w.error();
    ASSERT_TRUE(w.writeFile(dir / name)) << w.error();
  }

  // Folds the outcomes into one string, so that a table of cases can hold a missing file next to
  // real content.
  static std::string readThroughTree(const char* path) {
    File* f = MountTable::get()->openFile(path);
    if (!f) return "<none>";
    std::string s(f->getSize(), '\0');
    // An empty file counts as read without asking the driver for zero bytes.
    bool ok = s.empty() || f->readSync(0, f->getSize(), s.data());
    f->close();
    return ok ? s : "<failed>";
  }

  TempDir dir;
};

TEST_F(GameMountsTest, TheStartUpMountsFindTheirArchives) {
  pack("geometry.ga", {{"a.x", "base a"}, {"b.x", "base b"}});
  pack("geometry_addn001.ga", {{"a.x", "addon a"}});
  pack("scripts.ga", {{"main.lua", "print()"}});
  pack("dswf.ga", {{"menu/main.dswf", "movie"}});
  pack("menu.ga", {{"menu/menu.sbf", "menu scene"}});
  // Both archives hold menu/menu.sbf. The one in menu.ga has to win under /scenes, while level1 is
  // still found in scenes.ga.
  pack("scenes.ga", {{"menu/menu.sbf", "old menu"}, {"level1/level1.sbf", "level"}});
  pack("common.ga", {{"font.dat", "font"}});
  pack("Textures.ga", {{"a.dds", "base a"}, {"fr_b.dds", "base fr_b"}, {"b.dds", "base b"}});
  pack("textures_addn001.ga", {{"fr_a.dds", "addon fr_a"}, {"c.dds", "addon c"}});
  ASSERT_TRUE(ga::mountGameArchives());
  ASSERT_TRUE(ga::mountTextureArchives("French"));
  // With French the prefix is fr_. A request for a.dds finds fr_a.dds in the add-on, and b.dds
  // finds fr_b.dds in the base. Neither archive has fr_c.dds, so c.dds falls back to its plain
  // name. The last case shows that an archive cannot be entered as if it were a folder.
  const struct {
    const char* path;
    const char* content;
  } cases[] = {
      {"/geometry/a.x", "addon a"},         {"/geometry/B.X", "base b"},
      {"/scripts/main.lua", "print()"},     {"/dswf/menu/main.dswf", "movie"},
      {"/scenes/menu/menu.sbf", "menu scene"}, {"/scenes/level1/level1.sbf", "level"},
      {"/common/font.dat", "font"},         {"/Textures/a.dds", "addon fr_a"},
      {"/Textures/b.dds", "base fr_b"},     {"/Textures/c.dds", "addon c"},
      {"/Textures/d.dds", "<none>"},        {"/geometry.ga/a.x", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(readThroughTree(c.path), c.content) << c.path;
}

TEST_F(GameMountsTest, TexturePrefixes) {
  EXPECT_STREQ(ga::texturePrefix("english"), "");
  EXPECT_STREQ(ga::texturePrefix("german"), "ger_");
  EXPECT_STREQ(ga::texturePrefix("Russian"), "ru_");
  // An unknown language and a null one give the empty prefix, not a null pointer, so the result
  // can be joined to a name without a check.
  EXPECT_STREQ(ga::texturePrefix("klingon"), "");
  EXPECT_STREQ(ga::texturePrefix(nullptr), "");
}

TEST_F(GameMountsTest, UnderEnglishTheArchivesAreAskedDirectly) {
  pack("Textures.ga", {{"a.dds", "base a"}});
  // No add-on is packed here, so mounting has to succeed with the base archive alone.
  ASSERT_TRUE(ga::mountTextureArchives("english"));
  EXPECT_EQ(readThroughTree("/Textures/a.dds"), "base a");
  EXPECT_EQ(readThroughTree("/textures/a.dds"), "<none>");  // prefixes match with case
}

// Several threads read files of one archive at once, synchronously and with
// handlers; each byte arrives whole.
// Runs of stored blocks read by the local-folder reader thread straight into
// the buffer, from block starts and from inside a block.
TEST_F(GameMountsTest, StoredBlocksArriveWholeFromTheReaderThread) {
  std::string text = textLike(10 * 4096 + 100);
  pack("copy.ga", {{"t", text}}, ga::kDecodeCopy);
  auto d = ga::createRandomAccessDriver(8, "/copy.ga", false);
  ASSERT_TRUE(d && d->ready());
  File* f = d->open("t");
  ASSERT_NE(f, nullptr);
  // The first two offsets are block starts. 4095 takes a single byte of block 0 before whole
  // blocks follow, and 100 takes most of it. Each read runs to the end of the file and so includes
  // the short last block of 100 bytes.
  for (std::uint32_t offset : {0u, 4096u, 4095u, 100u}) {
    std::string part(text.size() - offset, '\0');
    ASSERT_TRUE(f->readSync(offset, static_cast<std::uint32_t>(part.size()), part.data())) << offset;
    EXPECT_EQ(part, text.substr(offset)) << offset;
  }
  f->close();
}

// Blocks read ahead by the reader thread while the one before is decoded:
// the same bytes for a whole file, random parts, and reads that go back.
TEST_F(GameMountsTest, ReadAheadKeepsEveryReadsBytes) {
  std::string text = textLike(40 * 4096 + 77);
  for (std::uint32_t decoder : {ga::kDecodeVarDictionary, ga::kDecodeRunLength, ga::kDecodeFixedDictionary}) {
    // Replaces the archive of the pass before, whose file was closed and whose driver went out of
    // scope at the end of that pass.
    pack("a.ga", {{"t", text}}, decoder);
    auto d = ga::createRandomAccessDriver(8, "/a.ga", false);
    ASSERT_TRUE(d && d->ready());
    File* f = d->open("t");
    ASSERT_NE(f, nullptr);
    std::string whole(text.size(), '\0');
    ASSERT_TRUE(f->readSync(0, static_cast<std::uint32_t>(whole.size()), whole.data())) << decoder;
    EXPECT_EQ(whole, text) << decoder;
    // Seeded with the decoder's number, so a failing offset comes up again on the next run.
    std::mt19937 gen(decoder);
    for (int i = 0; i < 60; ++i) {
      std::uint32_t offset = gen() % static_cast<std::uint32_t>(text.size());
      // The remainder plus one gives 1 up to the smaller of 20480 and what is left of the file, so
      // the range is never empty and never passes the end.
      std::uint32_t size = 1 + gen() % std::min<std::uint32_t>(5 * 4096, static_cast<std::uint32_t>(text.size()) - offset);
      // The size was worked out for the larger offset, so moving back keeps the range inside the
      // file. 20000 becomes 7712, and 5000 becomes 0 instead of wrapping below zero.
      if (i % 3 == 2) offset -= std::min(offset, 3 * 4096u);  // back from where the last read began
      std::string part(size, '\0');
      ASSERT_TRUE(f->readSync(offset, size, part.data())) << decoder << " " << offset;
      EXPECT_EQ(part, text.substr(offset, size)) << decoder << " " << offset;
    }
    f->close();
  }
}

// Reads queued by other threads while one thread serves a long read are
// cancelled while they wait or served whole; nothing is left in flight when
// the driver goes.
TEST_F(GameMountsTest, CancelledReadsLeaveTheOthersWhole) {
  std::string text = textLike(64 * 4096);
  pack("a.ga", {{"t", text}});
  auto d = ga::createRandomAccessDriver(16, "/a.ga", false);
  ASSERT_TRUE(d && d->ready());
  File* f = d->open("t");
  ASSERT_NE(f, nullptr);
  std::atomic<int> wrong{0};
  // Four reads of 64 blocks each keep the driver busy, so that the other thread's requests have
  // something to wait behind.
  std::thread whole([&] {
    for (int round = 0; round < 4; ++round) {
      std::string all(text.size(), '\0');
      if (!f->readSync(0, static_cast<std::uint32_t>(all.size()), all.data()) || all != text) ++wrong;
    }
  });
  std::thread canceller([&] {
    for (int i = 0; i < 40; ++i) {
      // The modulus leaves room for three blocks after the offset. For i = 3 the product is
      // 308841, and taking off 249856 leaves 58985.
      std::uint32_t offset = static_cast<std::uint32_t>((i * 7919 * 13) % (text.size() - 3 * 4096));
      std::string part(3 * 4096, '\0');
      fs::async::Request* r = f->read(offset, 3 * 4096, part.data(), nullptr, nullptr);
      // A null request was not accepted. The round is skipped and not counted as wrong.
      if (!r) continue;
      if (i % 2 == 0) {
        // Cancelling also gives the request up, so there is no release on this path. The buffer
        // dies at the end of this pass, so nothing may write to it once cancel returns.
        f->cancel(r);  // freed while queued, or served to its end first
        continue;
      }
      // Pumps while waiting, so the request moves on even when the other thread is not serving the
      // driver. The buffer is not looked at until the request has ended.
      while (r->state() != fs::async::Request::kDone && r->state() != fs::async::Request::kFailed) {
        d->pump();
        std::this_thread::yield();
      }
      if (r->state() != fs::async::Request::kDone || part != text.substr(offset, part.size())) ++wrong;
      r->release();
    }
  });
  // Both threads use f and the buffers' source text, so they must end before the file is closed
  // and the driver released.
  whole.join();
  canceller.join();
  EXPECT_EQ(wrong.load(), 0);
  f->close();
  d.reset();
}

// An archive cut short after it was loaded: the read that reaches the lost
// blocks fails, whether they were read ahead or not, and the next is served.
TEST_F(GameMountsTest, AnArchiveCutShortFailsTheReadThatReachesIt) {
  std::string text = textLike(8 * 4096);
  pack("a.ga", {{"t", text}}, ga::kDecodeRunLength);
  auto d = ga::createRandomAccessDriver(8, "/a.ga", false);
  ASSERT_TRUE(d && d->ready());
  const ga::BlockRecord* records = d->directory().records(*d->directory().findEntry("t"));
  // Cuts the file exactly where the data of block 4 begins. Blocks 0 to 3 stay whole and 4 to 7
  // are gone, while the driver goes on with the directory it loaded before the cut.
  ASSERT_EQ(::truncate((dir / "a.ga").c_str(), static_cast<off_t>(d->header().dataOffset + records[4].position)), 0);
  File* f = d->open("t");
  ASSERT_NE(f, nullptr);
  std::string all(text.size(), '\0');
  EXPECT_FALSE(f->readSync(0, static_cast<std::uint32_t>(all.size()), all.data()));
  EXPECT_EQ(all.substr(0, 3 * 4096), text.substr(0, 3 * 4096));  // what arrived before the cut stays
  // 8202 bytes, which end in block 2 and so stay clear of the cut. This read must work although
  // the one before it failed.
  std::string head(2 * 4096 + 10, '\0');
  ASSERT_TRUE(f->readSync(0, static_cast<std::uint32_t>(head.size()), head.data()));
  EXPECT_EQ(head, text.substr(0, head.size()));
  f->close();
}

TEST_F(GameMountsTest, ThreadsShareAnArchive) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<std::pair<std::string, std::string>> files;
  // Lengths of 20000, 23000, 26000 and 29000 bytes, one file for each thread. The vector is not
  // changed once the threads run, so they can hold references into it.
  for (int i = 0; i < kThreads; ++i) files.push_back({"f" + std::to_string(i), textLike(20000 + 3000 * i)});
  pack("common.ga", files);
  // Only common.ga exists here, so the other start-up archives may be absent without making this
  // fail.
  ASSERT_TRUE(ga::mountGameArchives());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string& expected = files[t].second;
      File* f = MountTable::get()->openFile(("/common/" + files[t].first).c_str());
      if (!f) return void(++wrong);
      for (int round = 0; round < kRounds; ++round) {
        // Keeps 5000 bytes free after the offset. For the first file, round 2 gives 15838 % 15000
        // = 838.
        std::uint32_t offset = static_cast<std::uint32_t>((round * 7919) % (expected.size() - 5000));
        std::string part(5000, '\0');
        // Even rounds block in readSync; odd rounds queue a request and poll it, so both ways are
        // mixed on one archive.
        if (round % 2 == 0) {
          if (!f->readSync(offset, 5000, part.data())) ++wrong;
        } else {
          // Stays null while the driver does not take the request, and the loop below tries again
          // until it does.
          fs::async::Request* r = nullptr;
          while (!(r = f->read(offset, 5000, part.data(), nullptr, nullptr))) std::this_thread::yield();
          // Waits without pumping, so the request has to finish with no further help from this
          // thread.
          while (r->state() != fs::async::Request::kDone && r->state() != fs::async::Request::kFailed)
            std::this_thread::yield();
          if (r->state() != fs::async::Request::kDone) ++wrong;
          r->release();
        }
        if (part != expected.substr(offset, 5000)) ++wrong;
      }
      f->close();
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
