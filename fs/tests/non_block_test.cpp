/*
 * Tests transfers that run while the caller goes on: loaders and a looping stream on a host
 * folder, and loaders on the drive over the mount table. A test gets a loader from a drive, starts
 * a load or save, polls or cancels it, and closes the loader to give it back. The table of cases
 * covers results, limits and argument checks; the later tests cover a short read and operations
 * against a worker that is still busy. Buffers belong to the tests, so a transfer has to end
 * before its buffer is freed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/cstl/ref_object.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/non_block.h"
#include "fs/drives/non_block_posix.h"
#include "fs/drives/system.h"
#include "fs/tests/fake_driver.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::NON_BLOCK;
using fs::NON_BLOCK_STREAM;
using fs::System;

constexpr std::uint32_t kMiB = 1u << 20;
constexpr std::uint32_t kPiece = fs::NON_BLOCK_WIN32::kPieceSize;

// A file of the given size whose only data are a few marked bytes; the rest
// is a hole, so large files cost no disk.
void writeSparse(const std::string& path, std::uint64_t size, const std::vector<std::uint64_t>& marks) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Growing the empty file this way leaves a hole, and holes read back as zero bytes.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  for (std::uint64_t at : marks) {
    // The mark depends on its offset and lies between 1 and 251, so it can't be mistaken for the
    // zeros of the hole. In a 25 MiB file the last byte, at offset 26214399, gets 1 + 210 = 211.
    char mark = static_cast<char>(1 + at % 251);
    ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(at)), 1);
  }
  ::close(fd);
}

// Polls until the transfer has ended; bounded so that a stuck worker fails the test.
int waitForEnd(NON_BLOCK* loader, std::uint32_t* done, std::vector<std::uint32_t>* seen = nullptr) {
  // 20,000 rounds with a sleep of at least 1 ms give a transfer 20 seconds or more.
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t d = 0;
    int result = loader->IsNonBlockComplete(&d);
    if (done) *done = d;
    if (result != fs::FS_ERROR_IN_PROGRESS) return result;
    // Only counts from unfinished polls are kept; the final count goes out through done.
    if (seen) seen->push_back(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// A file system over one temporary folder, and the tree's drive after it.
struct Fixture {
  // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
  Fixture() {
    EXPECT_TRUE(System::Create(false));
    const char* roots[] = {root.path().c_str()};
    System::MountDrives(roots);
  }
  // Runs before the member root is destroyed, so the drives end while their folder still exists.
  ~Fixture() { System::Destroy(); }
  // A copy would shut the one global file system down a second time.
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // The indexes here and in tree() rely on exactly one root being mounted; a further root would
  // shift the drives behind it.
  fs::DRIVE* host() const { return System::GetDrive(0); }
  fs::DRIVE* tree() const { return System::GetDrive(2); }  // after the drive of universal names
  std::string at(const std::string& name) const { return root / name; }
  NON_BLOCK* loader() { return System::AllocNonBlock(root.path().c_str(), 0); }

  TempDir root;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct NonBlockCase {
  const char* name;
  std::function<void(Fixture&)> run;
};
// Found by GoogleTest through argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const NonBlockCase& c, std::ostream* os) { *os << c.name; }

std::vector<NonBlockCase> nonBlockCases() {
  return {
      {"TwentyFiveMiBLoadInTenMiBPieces",
       [](Fixture& f) {
         const std::uint64_t size = 25ull * kMiB;
         // The marks sit at both ends of the file and on both sides of the first piece boundary,
         // so a piece put at the wrong offset shows up.
         writeSparse(f.at("big.bin"), size, {0, kPiece - 1, kPiece, 2ull * kPiece, size - 1});
         // The buffer and the size asked for are 5 MiB larger than the file. The transfer must
         // stop at the file's end, count 25 MiB and leave the 'x' behind it alone.
         std::vector<char> buffer(30 * kMiB, 'x');
         NON_BLOCK* loader = f.loader();
         ASSERT_NE(loader, nullptr);
         EXPECT_EQ(loader->LoadFileNonBlock(f.at("big.bin").c_str(), buffer.data(), 30 * kMiB),
                   fs::FS_ERROR_IN_PROGRESS);
         std::uint32_t done = 0;
         std::vector<std::uint32_t> seen;
         EXPECT_EQ(waitForEnd(loader, &done, &seen), fs::FS_ERROR_NONE);
         EXPECT_EQ(done, size);
         // While it runs, the count moves by whole pieces.
         for (std::uint32_t d : seen) EXPECT_TRUE(d % kPiece == 0 || d == size) << d;
         for (std::uint64_t at : {std::uint64_t(0), std::uint64_t(kPiece - 1), std::uint64_t(kPiece),
                                  std::uint64_t(2 * kPiece), size - 1})
           EXPECT_EQ(buffer[at], static_cast<char>(1 + at % 251)) << at;
         // A byte from the hole: the zero must have replaced the 'x', which shows that unmarked
         // parts are copied too.
         EXPECT_EQ(buffer[1], 0);
         EXPECT_EQ(buffer[size], 'x');
         loader->Close();
       }},
      {"ASizeBelowTheFileReadsOnlyThatMuch",
       [](Fixture& f) {
         f.root.write("hundred.txt", std::string(100, 'h'));
         char buffer[20];
         std::memset(buffer, '.', sizeof buffer);
         NON_BLOCK* loader = f.loader();
         EXPECT_EQ(loader->LoadFileNonBlock(f.at("hundred.txt").c_str(), buffer, 10), fs::FS_ERROR_IN_PROGRESS);
         std::uint32_t done = 0;
         EXPECT_EQ(waitForEnd(loader, &done), fs::FS_ERROR_NONE);
         EXPECT_EQ(done, 10u);
         EXPECT_EQ(std::string(buffer, 20), std::string(10, 'h') + std::string(10, '.'));
         loader->Close();
       }},
      {"ACancelledTransferAnswers28",
       [](Fixture& f) {
         writeSparse(f.at("big.bin"), 25ull * kMiB, {});
         std::vector<char> buffer(25 * kMiB);
         NON_BLOCK* loader = f.loader();
         EXPECT_EQ(loader->LoadFileNonBlock(f.at("big.bin").c_str(), buffer.data(), 25 * kMiB),
                   fs::FS_ERROR_IN_PROGRESS);
         // Cancelled straight after the start. From then on the answer is the general error, which
         // is how a caller tells a cancelled load from a finished one.
         EXPECT_EQ(loader->CancelNonBlock(), fs::FS_ERROR_NONE);
         std::uint32_t done = 1;
         EXPECT_EQ(loader->IsNonBlockComplete(&done), fs::FS_ERROR_GENERAL);
         // The buffer is freed when this case returns, before the fixture ends the file system, so
         // the loader is closed here.
         loader->Close();
       }},
      {"LoadersNeverStartedAnswerByKind",
       [](Fixture& f) {
         NON_BLOCK* host = f.loader();
         NON_BLOCK* tree = f.tree()->AllocNonBlock(0);
         ASSERT_NE(tree, nullptr);
         std::uint32_t done = 0;
         // An unused host loader refuses both calls, while an unused tree loader reports a
         // transfer in progress; polling the latter without a load would not end.
         EXPECT_EQ(host->IsNonBlockComplete(&done), fs::FS_ERROR_FUNCTION);
         EXPECT_EQ(host->CancelNonBlock(), fs::FS_ERROR_FUNCTION);
         EXPECT_EQ(tree->IsNonBlockComplete(&done), fs::FS_ERROR_IN_PROGRESS);
         host->Close();
         tree->Close();
       }},
      {"TheTreeLoaderDoesNotSave",
       [](Fixture& f) {
         char data[4] = {};
         EXPECT_EQ(f.tree()->AllocNonBlock(0)->SaveFileNonBlock("/x", data, 4), fs::FS_ERROR_UNSUPPORTED);
       }},
      {"AFifthTreeLoaderIsRefused",
       [](Fixture& f) {
         // The four loaders are not closed, so they use up the drive's supply and the next request
         // gets null.
         for (int i = 0; i < 4; ++i) EXPECT_NE(f.tree()->AllocNonBlock(0), nullptr);
         EXPECT_EQ(f.tree()->AllocNonBlock(0), nullptr);
       }},
      {"AlignedSizesByDrive",
       [](Fixture& f) {
         // The tree drive rounds 17 up to 32; the host drive returns the size unchanged.
         EXPECT_EQ(f.tree()->GetAlignedSize(17), 32u);
         EXPECT_EQ(f.host()->GetAlignedSize(17), 17u);
       }},
      {"AHundredByteFileFillsTheRingRepeated",
       [](Fixture& f) {
         std::string hundred;
         for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('A' + i % 50));
         f.root.write("loop.bin", hundred);
         NON_BLOCK_STREAM* stream = System::AllocNonBlockStream(f.root.path().c_str(), 0);
         ASSERT_NE(stream, nullptr);
         ASSERT_EQ(stream->GetBufferSize(), 131072u);
         ASSERT_EQ(stream->Open(f.at("loop.bin").c_str()), fs::FS_ERROR_NONE);
         // More than the ring: the copy passes a refill on its way.
         std::vector<char> out(131072 + 1000);
         std::uint64_t got = 0;
         EXPECT_EQ(stream->Read(out.data(), out.size(), &got), fs::FS_ERROR_NONE);
         EXPECT_EQ(got, out.size());
         // The stream repeats the file without a gap. The ring's length is no multiple of 100, so
         // byte 131072 must continue at file offset 72, a 'W'; a refill starting the file over
         // would put an 'A' there.
         for (std::size_t i = 0; i < out.size(); ++i)
           if (out[i] != hundred[i % 100]) FAIL() << "byte " << i;
         stream->Close();
       }},
      {"TheHostLoaderSavesThroughToTheFile",
       [](Fixture& f) {
         std::string data(3 * kMiB, 's');
         data[kMiB] = 'M';
         NON_BLOCK* loader = f.loader();
         // Unlike a load, a save that has started returns FS_ERROR_NONE. It is still running, so
         // the data must stay alive and the end must be polled for.
         EXPECT_EQ(loader->SaveFileNonBlock(f.at("saved.bin").c_str(), data.data(), 3 * kMiB), fs::FS_ERROR_NONE);
         std::uint32_t done = 0;
         EXPECT_EQ(waitForEnd(loader, &done), fs::FS_ERROR_NONE);
         EXPECT_EQ(done, 3 * kMiB);
         EXPECT_EQ(f.root.read("saved.bin"), data);
         loader->Close();
       }},
      {"ArgumentsAndMissingFiles",
       [](Fixture& f) {
         char buffer[4];
         NON_BLOCK* loader = f.loader();
         NON_BLOCK* tree = f.tree()->AllocNonBlock(0);
         // Fixes the order of the checks for both kinds: a null name counts as a missing file, and
         // a null buffer is reported before the file is looked for, since the same missing name
         // gives two different errors.
         for (NON_BLOCK* l : {loader, tree}) {
           EXPECT_EQ(l->LoadFileNonBlock(nullptr, buffer, 4), fs::FS_ERROR_FILE_NOT_FOUND);
           EXPECT_EQ(l->LoadFileNonBlock(f.at("none").c_str(), nullptr, 4), fs::FS_ERROR_BAD_ARGUMENTS);
           EXPECT_EQ(l->LoadFileNonBlock(f.at("none").c_str(), buffer, 4), fs::FS_ERROR_FILE_NOT_FOUND);
         }
         // A folder is no file to load.
         EXPECT_EQ(loader->LoadFileNonBlock(f.root.path().c_str(), buffer, 4), fs::FS_ERROR_FILE_NOT_FOUND);
         loader->Close();
       }},
      {"ALoaderIsHeldUntilItsClose",
       [](Fixture& f) {
         std::vector<NON_BLOCK*> held;
         for (int i = 0; i < 8; ++i) held.push_back(f.loader());
         for (int i = 0; i < 8; ++i) {
           ASSERT_NE(held[i], nullptr);
           for (int j = 0; j < i; ++j) EXPECT_NE(held[i], held[j]);
         }
         // All eight loaders are out. Closing one makes that very object available again, so the
         // pointer that comes back is held[5].
         EXPECT_EQ(f.loader(), nullptr);
         held[5]->Close();
         EXPECT_EQ(f.loader(), held[5]);
         // held[5] was taken again above, so each loader is closed exactly once here.
         for (NON_BLOCK* l : held) l->Close();
       }},
      {"ALoaderRunsOneTransferAfterAnother",
       [](Fixture& f) {
         f.root.write("a.txt", "first");
         f.root.write("b.txt", "second!");
         char a[8] = {}, b[8] = {};
         NON_BLOCK* loader = f.loader();
         EXPECT_EQ(loader->LoadFileNonBlock(f.at("a.txt").c_str(), a, 8), fs::FS_ERROR_IN_PROGRESS);
         // Started without waiting for the first load. The poll then speaks for the second one: 7
         // bytes, the length of its text.
         EXPECT_EQ(loader->LoadFileNonBlock(f.at("b.txt").c_str(), b, 8), fs::FS_ERROR_IN_PROGRESS);
         std::uint32_t done = 0;
         EXPECT_EQ(waitForEnd(loader, &done), fs::FS_ERROR_NONE);
         EXPECT_EQ(std::string(b), "second!");
         EXPECT_EQ(done, 7u);
         loader->Close();
         // Close puts the loader back into its unused state, with the same answer as one never
         // started.
         EXPECT_EQ(loader->IsNonBlockComplete(&done), fs::FS_ERROR_FUNCTION);
       }},
      {"AStreamIsHeldSoughtAndRefusesEmptyFiles",
       [](Fixture& f) {
         f.root.write("empty.bin", "");
         f.root.write("a.bin", "aaaaaaaa");
         f.root.write("digits.bin", "0123456789");
         NON_BLOCK_STREAM* stream = System::AllocNonBlockStream(f.root.path().c_str(), 0);
         ASSERT_NE(stream, nullptr);
         // The drive has one stream, so a second request fails until Close gives it back.
         EXPECT_EQ(System::AllocNonBlockStream(f.root.path().c_str(), 0), nullptr);
         char out[12] = {};
         std::uint64_t got = 7;
         EXPECT_FALSE(stream->IsPending());
         EXPECT_EQ(stream->Read(out, 4, &got), fs::FS_ERROR_BAD_ARGUMENTS);
         // A refused read still writes the count: the 7 put in before becomes 0.
         EXPECT_EQ(got, 0u);
         EXPECT_EQ(stream->Seek(0), fs::FS_ERROR_BAD_ARGUMENTS);
         EXPECT_EQ(stream->Open(nullptr), fs::FS_ERROR_FILE_NOT_FOUND);
         // A file without bytes could not be repeated, so opening it is refused.
         EXPECT_EQ(stream->Open(f.at("empty.bin").c_str()), fs::FS_ERROR_EOF);
         EXPECT_EQ(stream->Open(f.at("a.bin").c_str()), fs::FS_ERROR_NONE);
         // A second open replaces the first file.
         EXPECT_EQ(stream->Open(f.at("digits.bin").c_str()), fs::FS_ERROR_NONE);
         EXPECT_EQ(stream->Read(out, 12, &got), fs::FS_ERROR_NONE);
         // Ten digits fill twelve bytes by wrapping: 0 to 9, then 0 and 1. The position is kept,
         // so the next read starts at 2.
         EXPECT_EQ(std::string(out, 12), "012345678901");
         EXPECT_EQ(stream->Read(out, 3, &got), fs::FS_ERROR_NONE);
         EXPECT_EQ(std::string(out, 3), "234");
         EXPECT_EQ(stream->Seek(7), fs::FS_ERROR_NONE);
         EXPECT_EQ(stream->Read(out, 5, &got), fs::FS_ERROR_NONE);
         EXPECT_EQ(std::string(out, 5), "78901");
         // An offset equal to the file's size is accepted and means the start again, hence "01";
         // 11 is past the end and refused.
         EXPECT_EQ(stream->Seek(10), fs::FS_ERROR_NONE);
         EXPECT_EQ(stream->Read(out, 2, &got), fs::FS_ERROR_NONE);
         EXPECT_EQ(std::string(out, 2), "01");
         EXPECT_EQ(stream->Seek(11), fs::FS_ERROR_BAD_ARGUMENTS);
         EXPECT_EQ(stream->Read(nullptr, 2, &got), fs::FS_ERROR_BAD_ARGUMENTS);
         EXPECT_TRUE(stream->IsAtEnd());
         stream->Close();
         // The same object comes back, which shows that Close released it.
         EXPECT_EQ(System::AllocNonBlockStream(f.root.path().c_str(), 0), stream);
         stream->Close();
       }},
      {"TheTreeLoaderReadsWholeFilesAndReportsFailedReads",
       [](Fixture& f) {
         cstl::RefPtr<FakeDriver> driver(new FakeDriver("tree", nullptr));
         driver->files["a.txt"] = "tree data";
         driver->files["b.txt"] = "other";
         ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/t/"));
         NON_BLOCK* loader = f.tree()->AllocNonBlock(0);
         char buffer[16] = {};
         EXPECT_EQ(loader->LoadFileNonBlock("/t/a.txt", buffer, sizeof buffer), fs::FS_ERROR_IN_PROGRESS);
         std::uint32_t done = 7;
         EXPECT_EQ(loader->IsNonBlockComplete(&done), fs::FS_ERROR_NONE);
         // The tree loader reports success with a count of 0, so callers can't learn the number of
         // bytes from it.
         EXPECT_EQ(done, 0u);
         EXPECT_EQ(std::string(buffer), "tree data");
         // The file stays open after the load has finished; the next load or Close ends it.
         EXPECT_EQ(driver->openFileCount(), 1);
         // A second load closes the first file.
         EXPECT_EQ(loader->LoadFileNonBlock("/t/b.txt", buffer, 2), fs::FS_ERROR_IN_PROGRESS);
         EXPECT_EQ(driver->openFileCount(), 1);
         // The driver was asked for offset 0 and 2 bytes: the caller's size limits the read even
         // though the file has 5.
         EXPECT_EQ(driver->reads.back(), (std::pair<std::uint32_t, std::uint32_t>(0, 2)));
         driver->failReads = true;
         // A failing read does not show when the load starts, only in the poll after it.
         EXPECT_EQ(loader->LoadFileNonBlock("/t/a.txt", buffer, sizeof buffer), fs::FS_ERROR_IN_PROGRESS);
         EXPECT_EQ(loader->IsNonBlockComplete(&done), fs::FS_ERROR_GENERAL);
         loader->Close();
         EXPECT_EQ(driver->openFileCount(), 0);
         fs::async::MountTable::get()->unmount("/t/");
       }},
      {"TheTreeLoaderPumpsADriverThatServesOnlyWhenAsked",
       [](Fixture& f) {
         // With false as the last argument the driver holds requests until it is pumped, so the
         // load can't finish by itself.
         cstl::RefPtr<FakeDriver> driver(new FakeDriver("tree", nullptr, 4, false));
         driver->files["a.txt"] = "pumped";
         ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/p/"));
         NON_BLOCK* loader = f.tree()->AllocNonBlock(0);
         char buffer[8] = {};
         EXPECT_EQ(loader->LoadFileNonBlock("/p/a.txt", buffer, sizeof buffer), fs::FS_ERROR_IN_PROGRESS);
         EXPECT_EQ(loader->IsNonBlockComplete(nullptr), fs::FS_ERROR_IN_PROGRESS);
         // The read has been served by the time the cancel returns, so the buffer already holds
         // the text. The result is still the general error: full data does not turn a cancelled
         // load into a finished one.
         EXPECT_EQ(loader->CancelNonBlock(), fs::FS_ERROR_NONE);
         EXPECT_EQ(std::string(buffer), "pumped");
         EXPECT_EQ(loader->IsNonBlockComplete(nullptr), fs::FS_ERROR_GENERAL);
         loader->Close();
         fs::async::MountTable::get()->unmount("/p/");
       }},
  };
}

class NonBlockTest : public testing::TestWithParam<NonBlockCase> {};

TEST_P(NonBlockTest, Case) {
  // Each case gets its own file system and folder, so loaders left open by one case can't use up
  // the supply of the next.
  Fixture f;
  GetParam().run(f);
}

INSTANTIATE_TEST_SUITE_P(Loaders, NonBlockTest, testing::ValuesIn(nonBlockCases()),
                         [](const testing::TestParamInfo<NonBlockCase>& info) { return info.param.name; });

// sysfs answers a regular file of 4096 bytes with a few: a read that comes
// up short, on any Linux, without racing the worker.
constexpr const char* kShortFolder = "/sys/devices/system/cpu";
constexpr const char* kShortFile = "/sys/devices/system/cpu/online";

TEST(NonBlockFailureTest, AShortReadIsReportedAsAFailure) {
  struct stat st;
  // The test needs a file that claims more than it delivers. It skips before the file system is
  // created, so there is nothing to shut down.
  if (::stat(kShortFile, &st) != 0 || st.st_size <= 64) GTEST_SKIP() << "no sysfs";
  ASSERT_TRUE(System::Create(false));
  const char* roots[] = {kShortFolder};
  System::MountDrives(roots);
  // The size comes from stat, so the loader asks for more bytes than the file will give.
  std::vector<char> buffer(static_cast<std::size_t>(st.st_size));
  NON_BLOCK* loader = System::AllocNonBlock(kShortFolder, 0);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->LoadFileNonBlock(kShortFile, buffer.data(), static_cast<std::uint32_t>(buffer.size())),
            fs::FS_ERROR_IN_PROGRESS);
  std::uint32_t done = 0;
  EXPECT_EQ(waitForEnd(loader, &done), fs::FS_ERROR_GENERAL);
  // The drive's whole-file load gives nothing rather than a part.
  std::uint64_t size = 99;
  EXPECT_EQ(System::LoadFile(kShortFile, nullptr, 0, &size), nullptr);
  loader->Close();
  System::Destroy();
}

// Against a worker that is moving pieces: cancel, close and the drive's end
// must each wait for it and leave nothing running.
class NonBlockRaceTest : public testing::Test {
 protected:
  void SetUp() override {
    writeSparse(f.at("big.bin"), kSize, {kSize - 1});
    buffer.resize(kSize);
  }
  // Starts a load of the whole file into the shared buffer; the caller has to end it before the
  // test returns.
  int start(NON_BLOCK* loader) {
    return loader->LoadFileNonBlock(f.at("big.bin").c_str(), buffer.data(), kSize);
  }

  static constexpr std::uint32_t kSize = 40 * kMiB;
  Fixture f;
  // Destroyed before f, whose destructor ends the file system. A transfer still running at that
  // point would write into freed memory, so the tests end their own transfers.
  std::vector<char> buffer;
};

TEST_F(NonBlockRaceTest, CancelWaitsForTheWorkerAndKeepsItForTheNext) {
  NON_BLOCK* loader = f.loader();
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(start(loader), fs::FS_ERROR_IN_PROGRESS);
    // Waits of 0, 200, 400 and 600 microseconds let the cancel meet the worker at different
    // moments.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    EXPECT_EQ(loader->CancelNonBlock(), fs::FS_ERROR_NONE);
    std::uint32_t done = 1;
    EXPECT_EQ(loader->IsNonBlockComplete(&done), fs::FS_ERROR_GENERAL);
  }
  // The worker is still there for the next transfer.
  ASSERT_EQ(start(loader), fs::FS_ERROR_IN_PROGRESS);
  std::uint32_t done = 0;
  EXPECT_EQ(waitForEnd(loader, &done), fs::FS_ERROR_NONE);
  EXPECT_EQ(done, kSize);
  EXPECT_EQ(buffer[kSize - 1], static_cast<char>(1 + (kSize - 1) % 251));
  loader->Close();
}

TEST_F(NonBlockRaceTest, CloseStopsAndJoinsARunningWorker) {
  for (int round = 0; round < 3; ++round) {
    NON_BLOCK* loader = f.loader();
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(start(loader), fs::FS_ERROR_IN_PROGRESS);
    // No cancel comes first: Close alone must stop the worker, as the next round loads into the
    // same buffer.
    loader->Close();
    EXPECT_EQ(loader->IsNonBlockComplete(nullptr), fs::FS_ERROR_FUNCTION);
  }
}

TEST_F(NonBlockRaceTest, TheFileSystemsEndWaitsForRunningTransfers) {
  NON_BLOCK* a = f.loader();
  NON_BLOCK* b = f.loader();
  std::vector<char> saved(kSize, 's');
  ASSERT_EQ(start(a), fs::FS_ERROR_IN_PROGRESS);
  ASSERT_EQ(b->SaveFileNonBlock(f.at("copy.bin").c_str(), saved.data(), kSize), fs::FS_ERROR_NONE);
  // Called here because saved and buffer are freed before the fixture's destructor runs. That
  // destructor calls Destroy again, so a second call has to be harmless.
  System::Destroy();
}

TEST_F(NonBlockRaceTest, TheStreamSeeksAndClosesWhileItsRingRefills) {
  NON_BLOCK_STREAM* stream = System::AllocNonBlockStream(f.root.path().c_str(), 0);
  ASSERT_NE(stream, nullptr);
  std::vector<char> out(3 * 131072);
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(stream->Open(f.at("big.bin").c_str()), fs::FS_ERROR_NONE);
    std::uint64_t got = 0;
    EXPECT_EQ(stream->Seek(kSize - 10), fs::FS_ERROR_NONE);
    EXPECT_EQ(stream->Read(out.data(), out.size(), &got), fs::FS_ERROR_NONE);
    // Reading starts 10 bytes before the end, so out[9] is the file's last byte, marked 1 + 186 =
    // 187. out[10] comes from offset 0 after the wrap, which is a zero from the hole.
    EXPECT_EQ(out[9], static_cast<char>(1 + (kSize - 1) % 251));
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(stream->Seek(round * kMiB), fs::FS_ERROR_NONE);
    // Follows the seek at once, so the ring may still be refilling. CloseFile drops only the file
    // and keeps the stream held, which lets the next round open it again.
    EXPECT_EQ(stream->CloseFile(), fs::FS_ERROR_NONE);
  }
  stream->Close();
}

TEST_F(NonBlockRaceTest, TheTreeLoaderHearsAReaderThreadEnd) {
  // A driver that reads the real folder on its own thread, so a read's end reaches the loader from
  // another thread.
  cstl::RefPtr<fs::async::win32::DriverWin32Path> driver(
      new fs::async::win32::DriverWin32Path(8, f.root.path().c_str(), false));
  ASSERT_TRUE(driver->running());
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/disk/"));
  NON_BLOCK* loader = f.tree()->AllocNonBlock(0);
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(loader->LoadFileNonBlock("/disk/big.bin", buffer.data(), 4 * kMiB), fs::FS_ERROR_IN_PROGRESS);
    // Odd rounds cancel and even rounds wait, so a load after a cancelled one is tested on the
    // same loader.
    if (round % 2) {
      EXPECT_EQ(loader->CancelNonBlock(), fs::FS_ERROR_NONE);
      EXPECT_EQ(loader->IsNonBlockComplete(nullptr), fs::FS_ERROR_GENERAL);
    } else {
      EXPECT_EQ(waitForEnd(loader, nullptr), fs::FS_ERROR_NONE);
    }
  }
  // The loader still has its last file open on this driver, so it is closed before the driver is
  // unmounted.
  loader->Close();
  fs::async::MountTable::get()->unmount("/disk/");
}

}  // namespace
