/*
 * Exercises the in-memory stream without a mode, reading bytes it was given, and writing into a
 * chain of blocks. Written data is read back through FillMemoryPtr or by saving to another stream
 * or a file, and the tests check that block borders and gaps do not show in the result. Seeking
 * follows other rules than in the file stream: offsets from the end are subtracted, and positions
 * are held between 0 and INT64_MAX.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fs/streams/file_stream_mem.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::FILE_STREAM_MEM;

// Remembers each Write it receives.
struct RecordingStream : fs::FILE_STREAM {
  std::vector<std::uint64_t> writes;
  std::string bytes;
  bool Close() override { return true; }
  std::uint64_t Tell() override { return bytes.size(); }
  std::uint64_t Seek(std::int64_t, int) override { return 0; }
  bool IsEOF() override { return true; }
  std::uint64_t GetFileSize() override { return bytes.size(); }
  bool Flush() override { return true; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  std::uint64_t Write(const void* b, std::uint64_t n) override {
    // Sizes are kept apart from the bytes, because the joined bytes alone would not show how the
    // sender split them.
    writes.push_back(n);
    bytes.append(static_cast<const char*>(b), n);
    return n;
  }
};

std::string content(FILE_STREAM_MEM& s) {
  std::string out(s.GetFileSize(), '?');
  // A size of 0 asks for the whole stream, which out was sized to hold.
  EXPECT_TRUE(s.FillMemoryPtr(out.data(), 0));
  return out;
}

TEST(MemoryStreamTest, ModeNoneAnswersEmpty) {
  FILE_STREAM_MEM s;
  char b[4];
  EXPECT_EQ(s.Tell(), 0u);
  EXPECT_EQ(s.GetFileSize(), 0u);
  EXPECT_TRUE(s.IsEOF());
  EXPECT_EQ(s.Read(b, 4), 0u);
  EXPECT_EQ(s.Write("ab", 2), 0u);
  EXPECT_EQ(s.Seek(3, fs::FS_SEEK_SET), 0u);
  EXPECT_EQ(s.ReadString(b, 4, '\n'), 0);
  EXPECT_FALSE(s.FillMemoryPtr(b, 1));
}

TEST(MemoryStreamTest, ConstWithoutSizeHoldsTheTerminator) {
  fs::FILE_STREAM_MEM_CONST s("abc", 0);
  // Size 0 makes the stream measure the text itself and count the zero byte: 3+1.
  EXPECT_EQ(s.GetFileSize(), 4u);
  char b[8] = {};
  EXPECT_EQ(s.Read(b, sizeof b), 4u);
  EXPECT_STREQ(b, "abc");
}

TEST(MemoryStreamTest, SeekOnAReadStream) {
  // An offset from the end is subtracted: 10-2=8, and -2 gives 12. Going below 0 stops at 0, as in
  // 4-9, instead of failing, and the unrecognised origins 0 and 4 leave the position at 6.
  struct Case {
    std::int64_t offset;
    int origin;
    std::uint64_t from, expected;
  } cases[] = {
      {-5, fs::FS_SEEK_SET, 3, 0}, {2, fs::FS_SEEK_END, 0, 8},  {-2, fs::FS_SEEK_END, 0, 12},
      {3, fs::FS_SEEK_CUR, 4, 7},  {-9, fs::FS_SEEK_CUR, 4, 0}, {100, fs::FS_SEEK_SET, 0, 100},
      {5, 0, 6, 6},                {5, 4, 6, 6},
  };
  const char data[10] = {};
  for (const Case& c : cases) {
    fs::FILE_STREAM_MEM_CONST s(data, sizeof data);
    s.Seek(static_cast<std::int64_t>(c.from), fs::FS_SEEK_SET);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << " origin " << c.origin;
    EXPECT_EQ(s.Tell(), c.expected);
  }
}

TEST(MemoryStreamTest, PastTheEndIsEofAndReadsNothing) {
  fs::FILE_STREAM_MEM_CONST s("0123456789", 10);
  EXPECT_EQ(s.Seek(12, fs::FS_SEEK_SET), 12u);
  EXPECT_TRUE(s.IsEOF());
  char b[4];
  EXPECT_EQ(s.Read(b, 4), 0u);
  s.Seek(8, fs::FS_SEEK_SET);
  EXPECT_EQ(s.Read(b, 4), 2u);
  EXPECT_EQ(s.Read(nullptr, 4), 0u);
}

TEST(MemoryStreamTest, ReadStringStopsAfterTheTerminator) {
  struct Case {
    int bufferSize;
    // With room for 3, a call returns two characters and the zero byte, so the newline of "ab\n"
    // comes alone in the second call. The terminator ends a call only once it is reached.
    std::vector<std::string> lines;  // one per call, until 0
  } cases[] = {
      {16, {"ab\n", "cd", ""}},
      {2, {"a", "b", "\n", "c", "d", ""}},
      {3, {"ab", "\n", "cd", ""}},
  };
  for (const Case& c : cases) {
    fs::FILE_STREAM_MEM_CONST s("ab\ncd", 5);
    for (const std::string& expected : c.lines) {
      char b[16];
      std::memset(b, 'x', sizeof b);
      EXPECT_EQ(s.ReadString(b, c.bufferSize, '\n'), static_cast<int>(expected.size())) << c.bufferSize;
      EXPECT_EQ(std::string(b), expected);
    }
  }
}

TEST(MemoryStreamTest, ReadStringWithoutRoomWritesNothing) {
  fs::FILE_STREAM_MEM_CONST s("ab", 2);
  char b = 'x';
  // No room at all leaves b untouched, and room for 1 takes just the zero byte. Neither call uses
  // up a character.
  EXPECT_EQ(s.ReadString(&b, 0, '\n'), 0);
  EXPECT_EQ(b, 'x');
  EXPECT_EQ(s.ReadString(&b, 1, '\n'), 0);
  EXPECT_EQ(b, '\0');
  EXPECT_EQ(s.Tell(), 0u);
}

TEST(MemoryStreamTest, BlocksGrowToTheWriteAndAreSavedInOrder) {
  fs::FILE_STREAM_MEM_WRITE s(4);
  ASSERT_TRUE(s.IsInitialised());
  EXPECT_EQ(s.Write("0123456789", 10), 10u);
  EXPECT_EQ(s.Write("A", 1), 1u);
  EXPECT_EQ(s.GetFileSize(), 11u);
  EXPECT_EQ(content(s), "0123456789A");
  RecordingStream out;
  EXPECT_EQ(s.SaveToStream(&out), 11u);
  // The ten bytes went into one block of their own size, not three of 4, and "A" started the next.
  // Saving sends one Write per block.
  EXPECT_EQ(out.writes, (std::vector<std::uint64_t>{10, 1}));
  EXPECT_EQ(s.SaveToStream(nullptr), 0u);
}

TEST(MemoryStreamTest, OverwritesAcrossBlocks) {
  fs::FILE_STREAM_MEM_WRITE s(4);
  for (const char* part : {"abcd", "efgh", "ijkl"}) s.Write(part, 4);
  s.Seek(2, fs::FS_SEEK_SET);
  // Eight bytes from position 2 take the last two of the first block, the whole second and the
  // first two of the third.
  EXPECT_EQ(s.Write("XXXXXXXX", 8), 8u);
  EXPECT_EQ(s.Tell(), 10u);
  EXPECT_EQ(content(s), "abXXXXXXXXkl");
  // This gives 12+1=13, so byte 12 is skipped and must read as zero. The comparison below names
  // the length 15 because a plain literal would end at that byte.
  s.Seek(-1, fs::FS_SEEK_END);  // size minus the offset
  s.Write("yz", 2);
  EXPECT_EQ(content(s), std::string("abXXXXXXXXkl\0yz", 15));
}

TEST(MemoryStreamTest, GapsReadBackAsZero) {
  struct Case {
    std::uint64_t blockSize;
    std::uint64_t firstWrite;  // bytes of 'a' before the seek
    std::uint64_t seekTo;
  } cases[] = {
      {4, 0, 100},   // a first block made past a gap
      {64, 2, 10},   // a gap inside one block
      {4, 4, 20},    // a gap between blocks
      {16, 8, 12},   // a gap inside a block that was already there
  };
  for (const Case& c : cases) {
    fs::FILE_STREAM_MEM_WRITE s(c.blockSize);
    // With firstWrite 0 this writes nothing, so the block made after the seek is the first.
    s.Write(std::string(c.firstWrite, 'a').data(), c.firstWrite);
    s.Seek(static_cast<std::int64_t>(c.seekTo), fs::FS_SEEK_SET);
    EXPECT_EQ(s.Write("z", 1), 1u);
    EXPECT_EQ(s.GetFileSize(), c.seekTo + 1);
    std::string expected = std::string(c.firstWrite, 'a') + std::string(c.seekTo - c.firstWrite, '\0') + "z";
    EXPECT_EQ(content(s), expected) << c.blockSize << " " << c.seekTo;
  }
}

TEST(MemoryStreamTest, WriteRefusals) {
  fs::FILE_STREAM_MEM_WRITE s(8);
  EXPECT_EQ(s.Write(nullptr, 3), 0u);
  EXPECT_EQ(s.Write("a", 0), 0u);
  EXPECT_EQ(s.GetFileSize(), 0u);
  fs::FILE_STREAM_MEM_CONST r("abc", 3);
  EXPECT_EQ(r.Write("a", 1), 0u);
}

// Positions stop at INT64_MAX, so no write can wrap the block arithmetic, and a
// gap no pool can hold fails the write instead of overrunning a block.
TEST(MemoryStreamTest, WritesFarOutAreRefusedNotWrapped) {
  constexpr std::uint64_t kMax = INT64_MAX;
  fs::FILE_STREAM_MEM_WRITE s(4096);
  ASSERT_EQ(s.Write("head", 4), 4u);
  EXPECT_EQ(s.Seek(INT64_MAX, fs::FS_SEEK_SET), kMax);
  // Moving on from the last position stays there instead of wrapping to a negative one.
  EXPECT_EQ(s.Seek(INT64_MAX, fs::FS_SEEK_CUR), kMax);
  EXPECT_EQ(s.Write("abc", 3), 0u);
  s.Seek(INT64_MAX - 3, fs::FS_SEEK_SET);
  EXPECT_EQ(s.Write("abcd", 4), 0u);  // one past the last position
  // These three bytes would end before INT64_MAX, so the limit on positions lets them pass and it
  // is the memory for the gap that cannot be had.
  s.Seek(INT64_MAX - 16, fs::FS_SEEK_SET);
  EXPECT_EQ(s.Write("abc", 3), 0u);  // a gap of 2^63 bytes
  EXPECT_EQ(s.GetFileSize(), 4u);
  char back[4];
  ASSERT_TRUE(s.FillMemoryPtr(back, 4));
  EXPECT_EQ(std::string(back, 4), "head");
  fs::FILE_STREAM_MEM_CONST r("0123", 4);
  EXPECT_EQ(r.Seek(INT64_MAX, fs::FS_SEEK_SET), kMax);
  EXPECT_EQ(r.Seek(INT64_MAX, fs::FS_SEEK_CUR), kMax);
  EXPECT_TRUE(r.IsEOF());
}

TEST(MemoryStreamTest, InitWriteOnlyFromModeNone) {
  FILE_STREAM_MEM none;
  EXPECT_FALSE(none.InitWrite(0));
  EXPECT_EQ(none.mode(), FILE_STREAM_MEM::kModeNone);
  fs::FILE_STREAM_MEM_WRITE zero(0);
  EXPECT_FALSE(zero.IsInitialised());

  fs::FILE_STREAM_MEM_CONST reading("abc", 3);
  // A refused InitWrite changes neither the mode nor the content.
  EXPECT_FALSE(reading.InitWrite(16));
  EXPECT_EQ(reading.mode(), FILE_STREAM_MEM::kModeRead);
  EXPECT_EQ(reading.GetFileSize(), 3u);

  fs::FILE_STREAM_MEM_WRITE writing(16);
  writing.Write("abc", 3);
  EXPECT_FALSE(writing.InitWrite(16));
  EXPECT_EQ(content(writing), "abc");
}

TEST(MemoryStreamTest, InitReadLeavesWriteMode) {
  fs::FILE_STREAM_MEM_WRITE s(4);
  s.Write("0123456789", 10);
  EXPECT_TRUE(s.InitRead("xy", 2));
  EXPECT_EQ(s.mode(), FILE_STREAM_MEM::kModeRead);
  EXPECT_EQ(s.Tell(), 0u);
  char b[4] = {};
  EXPECT_EQ(s.Read(b, 4), 2u);
  EXPECT_EQ(std::string(b), "xy");
  // FillMemoryPtr answers only for written blocks: false here, although the read data holds two
  // bytes.
  EXPECT_FALSE(s.FillMemoryPtr(b, 1));
}

TEST(MemoryStreamTest, FillMemoryPtrCopiesAtMostTheStream) {
  fs::FILE_STREAM_MEM_WRITE s(4);
  s.Write("0123456789", 10);
  char b[16];
  std::memset(b, '-', sizeof b);
  EXPECT_TRUE(s.FillMemoryPtr(b, 6));
  EXPECT_EQ(std::string(b, 7), "012345-");
  std::memset(b, '-', sizeof b);
  // Asking for 16 of 10 still succeeds; the dash after the digits shows that nothing past the
  // stream's end was copied.
  EXPECT_TRUE(s.FillMemoryPtr(b, 16));
  EXPECT_EQ(std::string(b, 11), "0123456789-");
  EXPECT_FALSE(s.FillMemoryPtr(nullptr, 1));
}

TEST(MemoryStreamTest, OwningStreamFreesItsBlockAndCloseDestroys) {
  char* block = new char[4]{'a', 'b', 'c', 'd'};
  auto* s = new fs::FILE_STREAM_MEM_DELETE(block, 4);
  char b[4];
  EXPECT_EQ(s->Read(b, 4), 4u);
  // Close destroys the stream and with it the block it was given, so neither is deleted here and s
  // is not used again.
  EXPECT_TRUE(s->Close());
}

TEST(MemoryStreamTest, SaveToFileWritesTheContent) {
  TempDir dir;
  fs::FILE_STREAM_MEM_WRITE s(4);
  s.Write("0123456789", 10);
  EXPECT_EQ(s.SaveToFile((dir / "out.bin").c_str()), 10u);
  EXPECT_EQ(dir.read("out.bin"), "0123456789");
  EXPECT_EQ(s.SaveToFile((dir / "missing/out.bin").c_str()), 0u);
  EXPECT_EQ(s.SaveToFile(nullptr), 0u);
}

}  // namespace
