/*
 * Builds archives in memory with the writer, loads them through the random access driver and
 * checks that the bytes read back are the ones put in. Tests add files to a writer, turn it into
 * bytes, load a driver and then open or read paths through it. The fixture's source notes the
 * offset and size of its reads, so some tests also compare how many reads a request cost. Those
 * counts depend on which block an earlier read left cached, which makes the order of steps inside
 * such a test part of the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/handler.h"
#include "fs/async/multi_mount_driver.h"
#include "fs/async/request.h"
#include "tools/archive/tests/archive_fixture.h"

namespace {

using fs::async::File;
using fs::async::Request;

// The label is also the file's name under d/ in the archive, so it must be unique within the list.
struct Content {
  const char* what;
  std::string bytes;
};

// The sizes sit around the block limits: no block, part of one, exactly one, and seven blocks with
// a short eighth of 300 bytes. The other entries vary how well the bytes pack.
std::vector<Content> contents() {
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"one block", textLike(ArchiveTest::kBlock)},
      {"many blocks", textLike(7 * ArchiveTest::kBlock + 300)},
      {"incompressible", randomBytes(3 * ArchiveTest::kBlock + 17, 1)},
      {"runs", runs(5 * ArchiveTest::kBlock)},
      {"escape-heavy", std::string(2 * ArchiveTest::kBlock, '\0') + randomBytes(700, 2)},
  };
}

TEST_F(ArchiveTest, EveryDecoderAndFilterRoundTrips) {
  // Counts through the decoder numbers, so a decoder added below kDecoderKinds is tested without a
  // change here. Each decoder gets a fresh archive without filters and another with them.
  for (std::uint32_t decoder = 0; decoder < ga::kDecoderKinds; ++decoder) {
    for (bool filtered : {false, true}) {
      ta::ArchiveWriter w(small());
      std::vector<Content> cs = contents();
      for (const Content& c : cs)
        ASSERT_TRUE(w.addFile(std::string("d/") + c.what, c.bytes, encoding(decoder, filtered ? everyFilter() : std::vector<ta::FilterSpec>{})))
            << w.error();
      auto d = load(bytesOf(w));
      ASSERT_TRUE(d->ready()) << ga::describe(d->loadError());
      for (const Content& c : cs) {
        std::string path = std::string("d/") + c.what;
        EXPECT_EQ(readAll(d.get(), path.c_str()), c.bytes) << c.what << " decoder " << decoder << " " << filtered;
      }
    }
  }
}

TEST_F(ArchiveTest, PartsOfAFileReadAtAnyOffset) {
  // With 1024-byte blocks this is 5131 bytes: five full blocks and a last one of 11 bytes.
  std::string text = textLike(5 * kBlock + 11);
  ta::ArchiveWriter w(small());
  ASSERT_TRUE(w.addFile("t", text, encoding(ga::kDecodeVarDictionary)));
  auto d = load(bytesOf(w));
  File* f = d->open("t");
  ASSERT_NE(f, nullptr);
  // In order: the first byte; two bytes across the first block limit; a range from inside block 3
  // to the exact end, since 3077 + 2054 = 5131; the last byte alone; and four blocks' length that
  // starts off a limit and so touches five.
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
      {0, 1}, {kBlock - 1, 2}, {3 * kBlock + 5, 2 * kBlock + 6}, {5 * kBlock + 10, 1}, {17, 4 * kBlock}};
  for (auto [offset, size] : ranges) {
    std::string part(size, '\0');
    ASSERT_TRUE(f->readSync(offset, size, part.data()));
    EXPECT_EQ(part, text.substr(offset, size)) << offset;
  }
  char byte;
  // The offset equals the file's size, so even one byte lies past the end. The refusal is a null
  // request, which leaves nothing to release.
  EXPECT_EQ(f->read(5 * kBlock + 11, 1, &byte, nullptr, nullptr), nullptr);
  f->close();
}

TEST_F(ArchiveTest, NamesAreFoundWithoutCase) {
  ta::ArchiveWriter w(small());
  // As plain bytes these names sort Car, Z, b, but without case b, Car, Z. The underscore of _top
  // also lies between the capital and the small letters, so it falls on different sides of
  // Textures in the two orders.
  ASSERT_TRUE(w.addFile("Textures/Car.DDS", "car", encoding(ga::kDecodeCopy)));
  ASSERT_TRUE(w.addFile("Textures/b.dds", "b", encoding(ga::kDecodeCopy)));
  ASSERT_TRUE(w.addFile("Textures/Z.dds", "z", encoding(ga::kDecodeCopy)));
  ASSERT_TRUE(w.addFile("_top", "top", encoding(ga::kDecodeCopy)));
  ASSERT_TRUE(w.addFolder("Textures/empty"));
  std::string bytes = bytesOf(w);
  auto d = load(bytes);
  // One leading slash or backslash is dropped, but a backslash further in does not separate
  // folders. Folders, a trailing slash, a shortened name and a lengthened name find nothing.
  const struct {
    const char* path;
    const char* found;
  } cases[] = {
      {"Textures/Car.DDS", "car"}, {"textures/car.dds", "car"}, {"/TEXTURES/CAR.dds", "car"},
      {"\\textures/car.dds", "car"}, {"textures/B.DDS", "b"},    {"textures/z.dds", "z"},
      {"_TOP", "top"},           {"Textures", "<none>"},       {"textures/empty", "<none>"},
      {"textures/", "<none>"},   {"textures/car.dds/", "<none>"}, {"textures/car", "<none>"},
      {"textures\\car.dds", "<none>"}, {"", "<none>"},        {"Textures/Car.DDSx", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(d.get(), c.path), c.found) << c.path;
  // The second argument turns on matching with case. The same bytes then give up a name only when
  // it is spelled as it was added.
  auto exact = load(bytes, true, "b.ga");
  ASSERT_TRUE(exact->ready()) << ga::describe(exact->loadError());
  EXPECT_EQ(readAll(exact.get(), "Textures/Car.DDS"), "car");
  EXPECT_EQ(readAll(exact.get(), "Textures/Z.dds"), "z");
  EXPECT_EQ(readAll(exact.get(), "textures/car.dds"), "<none>");
}

TEST_F(ArchiveTest, TheAddOnArchiveWinsOverTheBase) {
  ta::ArchiveWriter base(small()), addon(small());
  ASSERT_TRUE(base.addFile("a.x", "base a", encoding(ga::kDecodeRunLength)));
  ASSERT_TRUE(base.addFile("b.x", "base b", encoding(ga::kDecodeRunLength)));
  ASSERT_TRUE(addon.addFile("A.X", "addon a", encoding(ga::kDecodeFixedDictionary)));
  // Called for its side effect: it puts the bytes under the name that the drivers below open. The
  // driver it returns is dropped at once.
  load(bytesOf(base), false, "geometry.ga");
  load(bytesOf(addon), false, "geometry_addn001.ga");
  // The driver given first is asked first, so the add-on's A.X hides the base's a.x. Swapping the
  // arguments would give "base a".
  auto multi = fs::async::multimount::createMultiMountDriver2(
      ga::createRandomAccessDriver(8, "/geometry_addn001.ga", false), ga::createRandomAccessDriver(8, "/geometry.ga", false));
  fs::async::MountTable::get()->mount(multi, "/geometry/");
  File* f = fs::async::MountTable::get()->openFile("/geometry/a.x");
  ASSERT_NE(f, nullptr);
  std::string s(f->getSize(), '\0');
  ASSERT_TRUE(f->readSync(0, f->getSize(), s.data()));
  EXPECT_EQ(s, "addon a");
  f->close();
  // The add-on has no b.x, so the search goes on to the base. The size 6 is the length of "base
  // b".
  f = fs::async::MountTable::get()->openFile("/geometry/b.x");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getSize(), 6u);
  f->close();
}

TEST_F(ArchiveTest, AMissingArchiveGivesADriverThatFindsNothing) {
  auto d = ga::createRandomAccessDriver(8, "/nowhere.ga", false);
  // A failed load still yields a driver object. Callers learn of it from ready() and loadError(),
  // and can call open() without a check because it returns null.
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->ready());
  EXPECT_EQ(d->loadError(), ga::LoadError::kNoArchive);
  EXPECT_EQ(d->open("a"), nullptr);
  EXPECT_EQ(d->open(""), nullptr);
}

// One file of three blocks, each kBlock bytes.
class BlockReadTest : public ArchiveTest {
 protected:
  // The base fixture has to be set up first, because the source that load() uses belongs to it. A
  // failed ASSERT returns early and can leave file null.
  void SetUp() override {
    ArchiveTest::SetUp();
    ta::ArchiveWriter w(small());
    ASSERT_TRUE(w.addFile("f", text, encoding(ga::kDecodeRunLength, {{ga::kFilterInvert, {}}})));
    driver = load(bytesOf(w));
    file = driver->open("f");
    ASSERT_NE(file, nullptr);
  }
  // Takes things down in reverse: the file before the driver that opened it, and both before the
  // base fixture. The null check covers a SetUp that stopped early.
  void TearDown() override {
    if (file) file->close();
    driver.reset();
    ArchiveTest::TearDown();
  }

  // Reads and releases; the handler's events.
  std::vector<std::string> read(std::uint32_t offset, std::uint32_t size, bool* ok = nullptr) {
    // The handler and the buffer are locals, so the request must have ended before this method
    // returns.
    RecordingHandler h;
    std::string out(size, '\0');
    Request* r = file->read(offset, size, out.data(), &h, nullptr);
    EXPECT_NE(r, nullptr);
    if (!r) return {};
    // The source serves inside the call here, so the request has already ended when read() returns
    // and no waiting is needed.
    EXPECT_TRUE(r->state() == Request::kDone || r->state() == Request::kFailed);
    bool done = r->state() == Request::kDone;
    if (ok) *ok = done;
    // The bytes are compared only after success; a failed read promises nothing about the whole
    // buffer.
    if (done) {
      EXPECT_EQ(out, text.substr(offset, size));
    }
    r->release();
    return h.events;
  }
  // Where the source reads began, in the order they were made.
  std::vector<std::uint32_t> readOffsets() const {
    std::vector<std::uint32_t> o;
    for (auto [offset, size] : source->reads) o.push_back(offset);
    return o;
  }

  std::string text = textLike(3 * kBlock);
  cstl::RefPtr<ga::GameArchiveRandomAccessDriver> driver;
  File* file = nullptr;
};

TEST_F(BlockReadTest, AReadAcrossThreeBlocksReadsThemInOrder) {
  // Progress is reported once at 0 and then after each 1024-byte block, up to the full 3072.
  EXPECT_EQ(read(0, 3 * kBlock), (std::vector<std::string>{"queued", "progress 0", "progress 1024", "progress 2048",
                                                           "progress 3072", "completed"}));
  std::vector<std::uint32_t> offsets = readOffsets();
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_LT(offsets[0], offsets[1]);
  EXPECT_LT(offsets[1], offsets[2]);
  // Blocks are padded to the unit when stored, so the source is asked for whole units even where
  // the packed data is shorter.
  for (auto [offset, size] : source->reads) EXPECT_EQ(size % kUnit, 0u);
  EXPECT_EQ(driver->blocksDecoded(), 3u);
}

TEST_F(BlockReadTest, AHitInTheCachedBlockReadsNothingMore) {
  // Leaves block 2 in the cache at the cost of one source read.
  read(2 * kBlock + 10, 20);
  ASSERT_EQ(source->reads.size(), 1u);
  // Starts 100 bytes into the same block and runs to its end, hence the single step to 1024 - 100
  // = 924. The unchanged decode count below shows that the block is not unpacked again either.
  EXPECT_EQ(read(2 * kBlock + 100, kBlock - 100), (std::vector<std::string>{"queued", "progress 0", "progress 924",
                                                                              "completed"}));
  EXPECT_EQ(source->reads.size(), 1u);
  EXPECT_EQ(driver->blocksDecoded(), 1u);
}

TEST_F(BlockReadTest, ACachedMiddleWaitsForTheBlocksBeforeIt) {
  // Caches block 1. The list of reads is then cleared so that the count at the end covers the long
  // read alone.
  read(kBlock + 1, 1);
  source->reads.clear();
  // The middle block is copied at once; progress stays at 0 until block 0 arrives.
  EXPECT_EQ(read(0, 3 * kBlock), (std::vector<std::string>{"queued", "progress 0", "progress 2048", "progress 3072",
                                                           "completed"}));
  // Blocks 0 and 2; the middle one came from the cache.
  EXPECT_EQ(source->reads.size(), 2u);
}

TEST_F(BlockReadTest, AFailedBlockReadFailsTheRequestAndTheNextIsServed) {
  source->failReads = true;
  bool ok = true;
  // The range runs from byte 10 to 2057 and touches three blocks, yet progress stays at 0 because
  // none arrives. A handler hears of a failure through the same event as a cancel, while the
  // request's state says failed.
  EXPECT_EQ(read(10, 2 * kBlock, &ok), (std::vector<std::string>{"queued", "progress 0", "cancelled"}));
  EXPECT_FALSE(ok);
  source->failReads = false;
  // The same range again, which shows that the failure left neither a stuck request nor a bad
  // cached block behind.
  read(10, 2 * kBlock, &ok);
  EXPECT_TRUE(ok);
}

// Reading the next block ahead while one is decoded reads only the blocks a
// request needs, each once and lowest first, whatever came before it.
TEST_F(ArchiveTest, EachRequestReadsOnlyTheBlocksItNeeds) {
  constexpr std::uint32_t kBlocks = 6;
  std::string text = textLike(kBlocks * kBlock);
  ta::ArchiveWriter w(small());
  ASSERT_TRUE(w.addFile("f", text, encoding(ga::kDecodeVarDictionary)));
  auto d = load(bytesOf(w));
  File* f = d->open("f");
  ASSERT_NE(f, nullptr);
  // One block stays cached, the last one decoded. The whole read leaves block 5, so the next step
  // is free. Going back costs block 0, and bytes 100 to 1123 then need only block 1. Bytes 4095
  // and 4096 lie in blocks 3 and 4. Bytes 512 to 3583 need blocks 0 to 3, and the final step needs
  // block 2 again. Reordering the rows changes the counts.
  const struct {
    const char* what;
    std::uint32_t offset, size;
    std::size_t reads;
  } steps[] = {
      {"whole file", 0, kBlocks * kBlock, kBlocks},
      {"inside the cached last block", 5 * kBlock + 7, 100, 0},
      {"back to the start", 3, 10, 1},
      {"across two, the first cached", 100, kBlock, 1},
      {"far ahead", 4 * kBlock - 1, 2, 2},
      {"back over the middle", kBlock / 2, 3 * kBlock, 4},
      {"a small one", 2 * kBlock + 5, 1, 1},
  };
  for (const auto& step : steps) {
    source->reads.clear();
    std::string out(step.size, '\0');
    ASSERT_TRUE(f->readSync(step.offset, step.size, out.data())) << step.what;
    EXPECT_EQ(out, text.substr(step.offset, step.size)) << step.what;
    EXPECT_EQ(source->reads.size(), step.reads) << step.what;
    // Strictly rising offsets also rule out reading a block twice within one request.
    for (std::size_t i = 1; i < source->reads.size(); ++i)
      EXPECT_LT(source->reads[i - 1].first, source->reads[i].first) << step.what;
  }
  f->close();
}

// Blocks stored as they are and covered whole go straight into the buffer,
// one read for those that follow each other, filtered there; the last one,
// whose padding would run past the request, and the cached block keep the
// decode buffer's path.
TEST_F(ArchiveTest, StoredBlocksCoveredWholeAreReadIntoTheBuffer) {
  // The last block holds 40 bytes, less than its padded size in the archive.
  std::string text = randomBytes(3 * kBlock + 40, 5);
  ta::ArchiveWriter w(small());
  ASSERT_TRUE(w.addFile("f", text, encoding(ga::kDecodeCopy, everyFilter())));
  auto d = load(bytesOf(w));
  File* f = d->open("f");
  ASSERT_NE(f, nullptr);
  // Extra bytes after the requested range. Padding copied past the request would overwrite the #
  // marks, which are checked after each step.
  const std::size_t kGuard = 2 * kUnit;
  // The first step's block must survive the second: direct reads do not replace the cached block,
  // and steps three and four count on that. The last row covers bytes 1023 to 2048, one byte of
  // block 0, all of block 1 and one byte of block 2.
  const struct {
    std::uint32_t offset, size;
    std::size_t newReads;
  } steps[] = {
      {3 * kBlock + 1, 5, 1},           // caches the short last block
      {0, 3 * kBlock, 1},               // three blocks straight in
      {3 * kBlock + 10, 20, 0},         // the cached block is still there
      {kBlock, 2 * kBlock + 40, 1},     // two straight in, the last from the cache
      {kBlock - 1, kBlock + 2, 3},      // the middle one straight in, the ends decoded
  };
  for (const auto& step : steps) {
    std::size_t before = source->reads.size();
    std::string out(step.size + kGuard, '#');
    ASSERT_TRUE(f->readSync(step.offset, step.size, out.data())) << step.offset;
    EXPECT_EQ(out.substr(0, step.size), text.substr(step.offset, step.size)) << step.offset;
    EXPECT_EQ(out.substr(step.size), std::string(kGuard, '#')) << step.offset;
    EXPECT_EQ(source->reads.size() - before, step.newReads) << step.offset;
  }
  f->close();
}

TEST_F(ArchiveTest, ASourceServedOnlyWhenPumpedIsPumped) {
  ta::ArchiveWriter w(small());
  std::string text = textLike(4 * kBlock);
  ASSERT_TRUE(w.addFile("t", text, encoding(ga::kDecodeFixedDictionary)));
  // Set before load(), so that loading the archive has to cope with it as well as the read that
  // follows.
  source->serveInWake = false;
  auto d = load(bytesOf(w));
  ASSERT_TRUE(d->ready());
  EXPECT_EQ(readAll(d.get(), "t"), text);
}

}  // namespace
