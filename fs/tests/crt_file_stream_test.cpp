/*
 * Checks a stream over real files in a temporary folder: reads, writes and seeks, offsets too
 * large for 32 bits, and what comes back when nothing is open.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fs/stream/crt_file_stream.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::stream::CrtFileStream;

TEST(CrtFileStreamTest, WritesSeeksAndReadsBack) {
  TempDir dir;
  std::string path = dir / "shot.bin";
  {
    // The inner scope ends the writer's life before the file is read back.
    std::unique_ptr<CrtFileStream> s(CrtFileStream::open(path.c_str(), CrtFileStream::kModeWrite));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->write("abcdef", 6), 6u);
    EXPECT_EQ(s->seek(0, fs::stream::kSeekCurrent), 6);
    EXPECT_EQ(s->seek(1, fs::stream::kSeekStart), 1);
    EXPECT_EQ(s->write("X", 1), 1u);
    EXPECT_EQ(s->seek(-2, fs::stream::kSeekEnd), 4);
    EXPECT_EQ(s->seek(-1, fs::stream::kSeekCurrent), 3);
    // 7 is no known origin, so the position stays at 3 and is returned unchanged.
    EXPECT_EQ(s->seek(5, 7), 3);
    EXPECT_EQ(s->write(nullptr, 1), 0u);
    EXPECT_TRUE(s->flush());
  }
  EXPECT_EQ(dir.read("shot.bin"), "aXcdef");

  std::unique_ptr<CrtFileStream> s(CrtFileStream::open(path.c_str(), CrtFileStream::kModeRead));
  ASSERT_NE(s, nullptr);
  // Six bytes read into eight zeroed ones leave a terminator for the string compare, and asking
  // for more than the file holds is what raises eof.
  char buffer[8] = {};
  EXPECT_EQ(s->read(buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "aXcdef");
  EXPECT_TRUE(s->eof());
  EXPECT_EQ(s->write("y", 1), 0u);
}

TEST(CrtFileStreamTest, PositionsPast4GiB) {
  TempDir dir;
  std::string path = dir / "big.bin";
  std::unique_ptr<CrtFileStream> s(CrtFileStream::open(path.c_str(), CrtFileStream::kModeWrite));
  ASSERT_NE(s, nullptr);
  // 5 GiB + 3 is 5368709123; cut to 32 bits it would come back as 1073741827.
  const std::int64_t far = (std::int64_t{5} << 30) + 3;
  EXPECT_EQ(s->seek(far, fs::stream::kSeekStart), far);
  EXPECT_EQ(s->tell(), far);
}

TEST(CrtFileStreamTest, NothingOpenAnswersEmpty) {
  TempDir dir;
  std::string missing = dir / "missing.bin";
  EXPECT_EQ(CrtFileStream::open(missing.c_str(), CrtFileStream::kModeRead), nullptr);
  EXPECT_EQ(CrtFileStream::open(missing.c_str(), 2), nullptr);
  // The constructor still yields an object for the mode that open refuses.
  CrtFileStream closed(missing.c_str(), 2);
  char c;
  EXPECT_EQ(closed.read(&c, 1), 0u);
  EXPECT_FALSE(closed.flush());
  EXPECT_TRUE(closed.eof());
  EXPECT_EQ(closed.tell(), 0);
  EXPECT_EQ(closed.seek(4, fs::stream::kSeekStart), 0);
}

}  // namespace
