/*
 * Opens real files through FILE_STREAM_WIN32 inside a temporary folder and checks what the access
 * and creation flags allow, how positions move and how failures are reported. Open hands back a
 * raw pointer or null, and a stream is ended with Close and not touched afterwards. Where many
 * inputs share one course of action they form a table of cases. The exact-case checks work on the
 * names in the folder and need a file system that keeps a.txt and A.txt apart.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fs/async/exact_case.h"
#include "fs/streams/file_stream_posix.h"
#include "fs/streams/open_flags.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::FILE_STREAM_WIN32;

TEST(FileStreamTest, OpenFlagsDecideCreationAndTruncation) {
  // The content tells the outcomes apart: "xy" written over "hello" from position 0 gives "xyllo",
  // appending gives "helloxy", and a truncated or new file gives "xy". The row with both OPENEXIST
  // and CREATEALWAYS expects "xyllo", so only the first of them is obeyed.
  struct Case {
    const char* what;
    bool exists;  // the file holds "hello" before the open
    std::uint32_t access, flags;
    std::optional<std::string> after;  // the content after writing "xy"; none when the open fails
  } cases[] = {
      {"no flag creates", false, fs::OPEN_FILE_WRITE, 0, "xy"},
      {"no flag truncates", true, fs::OPEN_FILE_WRITE, 0, "xy"},
      {"create new", false, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_CREATENEW, "xy"},
      {"create new refuses", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_CREATENEW, std::nullopt},
      {"open existing", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST, "xyllo"},
      {"open existing refuses", false, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST, std::nullopt},
      {"open existing, truncated", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST | fs::OPEN_FILE_TRUNC, "xy"},
      {"create always", true, fs::OPEN_FILE_READWRITE, fs::OPEN_FILE_CREATEALWAYS, "xy"},
      {"open always keeps", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENALWAYS, "xyllo"},
      {"open always creates", false, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENALWAYS, "xy"},
      {"open always, truncated", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENALWAYS | fs::OPEN_FILE_TRUNC, "xy"},
      {"append", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_APPEND, "helloxy"},
      {"append, truncated", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_APPEND | fs::OPEN_FILE_TRUNC, "xy"},
      {"first creation flag wins", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST | fs::OPEN_FILE_CREATEALWAYS,
       "xyllo"},
      {"temporary is a hint", true, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_OPENEXIST | fs::OPEN_FILE_TEMPORARY, "xyllo"},
      {"truncation needs write access", true, fs::OPEN_FILE_READ, fs::OPEN_FILE_OPENEXIST | fs::OPEN_FILE_TRUNC,
       std::nullopt},
      {"unknown access", true, 4, fs::OPEN_FILE_OPENEXIST, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.exists) dir.write("f.txt", "hello");
    FILE_STREAM_WIN32* s = FILE_STREAM_WIN32::Open((dir / "f.txt").c_str(), c.access, 0, c.flags);
    EXPECT_EQ(s != nullptr, c.after.has_value()) << c.what;
    if (!s) {
      // A refused open must leave the disk as it was: no file made where there was none, and
      // "hello" intact where there was one.
      EXPECT_EQ(dir.exists("f.txt"), c.exists) << c.what;
      if (c.exists) {
        EXPECT_EQ(dir.read("f.txt"), "hello") << c.what;
      }
      continue;
    }
    EXPECT_EQ(s->Write("xy", 2), 2u) << c.what;
    EXPECT_TRUE(s->Close());
    EXPECT_EQ(dir.read("f.txt"), *c.after) << c.what;
  }
}

TEST(FileStreamTest, SelfDeletingFileHasNoNameButWorks) {
  TempDir dir;
  FILE_STREAM_WIN32* s =
      FILE_STREAM_WIN32::Open((dir / "tmp.bin").c_str(), fs::OPEN_FILE_READWRITE, 0, fs::OPEN_FILE_SELFDELETE);
  ASSERT_NE(s, nullptr);
  // The name is gone while the stream is still open. POSIX keeps an unlinked file's data until the
  // last descriptor is closed, so reading and writing go on working.
  EXPECT_FALSE(dir.exists("tmp.bin"));
  EXPECT_EQ(s->Write("abc", 3), 3u);
  // Write left the position at 3, so without this Seek the Read would start at the end and find
  // nothing.
  EXPECT_EQ(s->Seek(0, fs::FS_SEEK_SET), 0u);
  char b[4] = {};
  EXPECT_EQ(s->Read(b, 3), 3u);
  EXPECT_STREQ(b, "abc");
  s->Close();
}

TEST(FileStreamTest, AccessDecidesWhatWorks) {
  TempDir dir;
  dir.write("f.txt", "hello");
  std::string path = dir / "f.txt";
  char b[8] = {};

  FILE_STREAM_WIN32* reading = FILE_STREAM_WIN32::Open(path.c_str(), fs::OPEN_FILE_READ, 1, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(reading->Write("x", 1), 0u);
  EXPECT_EQ(reading->Read(b, 0), 0u);
  EXPECT_EQ(reading->Read(nullptr, 2), 0u);
  EXPECT_EQ(reading->Read(b, 8), 5u);
  EXPECT_TRUE(reading->IsEOF());
  EXPECT_EQ(reading->Read(b, 8), 0u);
  reading->Close();

  FILE_STREAM_WIN32* writing = FILE_STREAM_WIN32::Open(path.c_str(), fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(writing, nullptr);
  EXPECT_EQ(writing->Read(b, 2), 0u);
  EXPECT_EQ(writing->ReadString(b, 8, '\n'), 0);
  writing->Close();

  FILE_STREAM_WIN32* query = FILE_STREAM_WIN32::Open(path.c_str(), fs::OPEN_FILE_QUERY, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(query, nullptr);
  // A query stream opens but answers 0 to size, position and data, although the file holds five
  // bytes.
  EXPECT_EQ(query->GetFileSize(), 0u);
  EXPECT_EQ(query->Seek(2, fs::FS_SEEK_SET), 0u);
  EXPECT_EQ(query->Tell(), 0u);
  EXPECT_EQ(query->Read(b, 2), 0u);
  EXPECT_EQ(query->access(), fs::OPEN_FILE_QUERY);
  query->Close();
  EXPECT_EQ(dir.read("f.txt"), "hello");
}

TEST(FileStreamTest, SeekOrigins) {
  TempDir dir;
  dir.write("f.txt", "0123456789");
  FILE_STREAM_WIN32* s =
      FILE_STREAM_WIN32::Open((dir / "f.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(s, nullptr);
  // The rows share one stream, so their order matters: 4, then 4+2=6, then 10-3=7 from the end.
  // Origin 0 is not recognised and answers the current 7, a target below 0 answers kSeekFailed,
  // and 10+5=15 is accepted although it lies past the end.
  struct Case {
    std::int64_t offset;
    int origin;
    std::uint64_t expected;
  } cases[] = {
      {4, fs::FS_SEEK_SET, 4},  {2, fs::FS_SEEK_CUR, 6}, {-3, fs::FS_SEEK_END, 7},
      {9, 0, 7},                {-1, fs::FS_SEEK_SET, FILE_STREAM_WIN32::kSeekFailed},
      {5, fs::FS_SEEK_END, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(s->Seek(c.offset, c.origin), c.expected) << c.offset << " " << c.origin;
  EXPECT_EQ(s->GetFileSize(), 10u);
  EXPECT_TRUE(s->IsEOF());
  s->Close();
}

TEST(FileStreamTest, ReadStringKeepsTheTerminator) {
  TempDir dir;
  dir.write("f.txt", "ab\ncd");
  FILE_STREAM_WIN32* s =
      FILE_STREAM_WIN32::Open((dir / "f.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST);
  char b[16];
  // The count includes the newline but not the closing zero byte. A buffer of 2 has room for one
  // character, so "cd" comes out as "c" and then "d", and the end of the file gives 0 with an
  // empty string.
  EXPECT_EQ(s->ReadString(b, sizeof b, '\n'), 3);
  EXPECT_STREQ(b, "ab\n");
  EXPECT_EQ(s->ReadString(b, 2, '\n'), 1);
  EXPECT_STREQ(b, "c");
  EXPECT_EQ(s->ReadString(b, sizeof b, '\n'), 1);
  EXPECT_STREQ(b, "d");
  EXPECT_EQ(s->ReadString(b, sizeof b, '\n'), 0);
  EXPECT_STREQ(b, "");
  s->Close();
}

TEST(FileStreamTest, WritesToAFullDeviceReportFailure) {
  // On Linux /dev/full can be opened but fails every write for lack of space. The writes must
  // therefore answer 0 themselves; a stream that only collected the bytes in memory and reported 3
  // would fail here.
  FILE_STREAM_WIN32* s = FILE_STREAM_WIN32::Open("/dev/full", fs::OPEN_FILE_WRITE, 0, fs::OPEN_FILE_OPENEXIST);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Write("abc", 3), 0u);
  EXPECT_EQ(s->WriteDWord(7), 0u);
  EXPECT_EQ(s->WriteBuffer("abc", 3), 0u);
  s->Close();
}

TEST(FileStreamTest, FoldersAndMissingFilesDoNotOpen) {
  TempDir dir;
  // POSIX open() succeeds on a folder when only reading is asked for, so this refusal needs a
  // check beyond the open itself.
  EXPECT_EQ(FILE_STREAM_WIN32::Open(dir.path().c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  EXPECT_EQ(FILE_STREAM_WIN32::Open((dir / "none").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST), nullptr);
  EXPECT_EQ(FILE_STREAM_WIN32::Open(nullptr, fs::OPEN_FILE_READ, 0, 0), nullptr);
}

TEST(ExactCaseTest, NamesAreComparedWithTheEntriesOnDisk) {
  TempDir dir;
  dir.write("Data/Main.ga", "x");
  dir.write("Data/a.txt", "x");
  dir.write("Data/A.txt", "y");
  struct Case {
    const char* opened;     // the file whose descriptor is tested
    const char* requested;  // the name it is tested against
    bool exact;
  } cases[] = {
      {"Data/Main.ga", "Data/Main.ga", true},
      {"Data/Main.ga", "data/Main.ga", false},
      {"Data/Main.ga", "Data/MAIN.GA", false},
      {"Data/Main.ga", "Data//./Main.ga", true},
      {"Data/a.txt", "Data/a.txt", true},
      {"Data/a.txt", "Data/A.txt", false},  // both exist: another file by that name
  };
  for (const Case& c : cases) {
    // The descriptor fixes which file is meant while the requested name varies, so the answer
    // depends on how that name is spelled against the folder entries. Doubled slashes and "." do
    // not count as a difference.
    int fd = ::open((dir / c.opened).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::win32::isExactCaseOnDisk(fd, (dir / c.requested).c_str(), true), c.exact) << c.requested;
    ::close(fd);
  }
  EXPECT_TRUE(fs::win32::checkPathCase((dir / "Data/Main.ga").c_str(), true));
  EXPECT_TRUE(fs::win32::checkPathCase((dir / "Data").c_str(), true));
  // A name that cannot be opened passes.
  EXPECT_TRUE(fs::win32::checkPathCase((dir / "Data/none").c_str(), true));
}

TEST(FileStreamTest, ExactCaseOpenTakesTheNameOnDisk) {
  TempDir dir;
  dir.write("a.txt", "x");
  dir.write("A.txt", "y");
  // With both spellings present, an exact-case open must settle on a.txt and not be put off by
  // A.txt beside it.
  FILE_STREAM_WIN32* s =
      FILE_STREAM_WIN32::Open((dir / "a.txt").c_str(), fs::OPEN_FILE_READ, 0, fs::OPEN_FILE_OPENEXIST, true);
  ASSERT_NE(s, nullptr);
  s->Close();
}

}  // namespace
