/*
 * Checks the BMP writer through the files it leaves on disk, and the screenshot naming and
 * refusals beside it. Most writer tests share a fixture that gives each test its own temporary
 * path and removes the file afterwards. Files are compared as raw bytes, and one is also decoded
 * by stb, so that a mistake shared by writer and expected bytes would still show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/system/bmp_writer.h"
#include "gfx/system/screenshot.h"
#include "gfx/tests/stb_decoder.h"

namespace gfx {
namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes promote to int, so the top one is cast first: shifting 0x80 or more by 24 would otherwise
// reach the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class BmpWriterTest : public ::testing::Test {
 protected:
  // The process id and test name keep tests that run at the same time off each other's file.
  std::string path_ = (std::filesystem::temp_directory_path() /
                       ("velbmp-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp"))
                          .string();
  void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(BmpWriterTest, AThreeByTwoImageByteForByteAndDecoded) {
  // BGRA rows, top first, with a source pitch longer than the pixels.
  const std::uint8_t rows[2][16] = {{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 9},
                                    {255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 255, 9, 9, 9, 9}};
  BmpWriter w;
  // Three 32-bit pixels take 12 bytes; the other 4 of the pitch are the filler 9s, which must not
  // reach the file.
  w.open(path_.c_str(), 3, 2, 16, 32, 0x00FF0000, 0x0000FF00, 0x000000FF);
  ASSERT_TRUE(w.isOpen());
  w.writeRow(rows[0]);
  w.writeRow(rows[1]);
  w.writeRow(rows[1]);  // past the last row: ignored
  ASSERT_TRUE(w.close());

  // The pixels start at 66 = 14 + 40 + 12 for file header, info header and masks, and two rows of
  // 12 make 90 in all. The height is stored as -2, which in BMP means the top row comes first.
  std::vector<std::uint8_t> want = {'B', 'M', 90, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,   // file header
                                    40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,  // size, width, -height
                                    1, 0, 32, 0, 3, 0, 0, 0, 24, 0, 0, 0,             // planes, bits, fields, image
                                    0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,               // 2835 pixels per metre
                                    0, 0, 0, 0, 0, 0, 0, 0,                           // no palette
                                    0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};     // masks
  want.insert(want.end(), rows[0], rows[0] + 12);
  want.insert(want.end(), rows[1], rows[1] + 12);
  EXPECT_EQ(readFile(path_), want);

  int x = 0, y = 0, n = 0;
  // Asks for three channels, so alpha is dropped and the order turns to red first: the last pixel,
  // 10, 20, 30, 255 in the file, is expected as 30, 20, 10.
  unsigned char* rgb = stbi_load(path_.c_str(), &x, &y, &n, 3);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  ASSERT_EQ(x, 3);
  ASSERT_EQ(y, 2);
  const std::uint8_t expect[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 30, 20, 10};
  EXPECT_EQ(std::memcmp(rgb, expect, sizeof expect), 0);
  stbi_image_free(rgb);
}

TEST_F(BmpWriterTest, RowStridesAndSizes) {
  struct Case {
    // Strides round up to a multiple of 4: 3 pixels of 16 bits are 6 bytes and become 8, while 2
    // pixels are 4 and stay. 1366 pixels of 32 bits are 5464 already.
    std::uint32_t width, height, bits, stride;
  } cases[] = {{1366, 768, 32, 5464}, {3, 1, 16, 8}, {2, 1, 16, 4}, {1, 1, 32, 4}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> row(c.width * c.bits / 8, 0xAB);
    BmpWriter w;
    // The pitch passed is the bare pixel size, so padding in the file has to come from the writer:
    // for the 3-pixel case the row holds only 6 bytes.
    w.open(path_.c_str(), c.width, c.height, static_cast<std::uint32_t>(row.size()), c.bits, 0xF800, 0x07E0, 0x1F);
    ASSERT_TRUE(w.isOpen());
    EXPECT_EQ(w.rowStride(), c.stride);
    for (std::uint32_t i = 0; i < c.height; ++i) w.writeRow(row.data());
    ASSERT_TRUE(w.close());
    std::vector<std::uint8_t> file = readFile(path_);
    ASSERT_EQ(file.size(), 66u + c.stride * c.height) << c.width;
    // Offset 2 holds the size of the whole file and offset 34 that of the pixels alone: 74 and 8
    // for the 3 x 1 case.
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 34), c.stride * c.height);
    // Pixel bytes unchanged, then zeros up to the stride.
    for (std::uint32_t b = 0; b < c.stride; ++b) EXPECT_EQ(file[66 + b], b < row.size() ? 0xAB : 0) << b;
  }
}

TEST_F(BmpWriterTest, RefusedFormatsLeaveAnEmptyFileAndAClosedWriter) {
  struct Case {
    // In turn: 24 bits, a pitch of 8 where three 32-bit pixels need 12, an empty image, and 8
    // bits.
    std::uint32_t width, height, pitch, bits;
  } cases[] = {{3, 2, 12, 24}, {3, 2, 8, 32}, {0, 0, 0, 32}, {4, 4, 16, 8}};
  for (const Case& c : cases) {
    BmpWriter w;
    w.open(path_.c_str(), c.width, c.height, c.pitch, c.bits, 0xFF0000, 0xFF00, 0xFF);
    EXPECT_FALSE(w.isOpen()) << c.width << " " << c.bits;
    std::uint8_t row[64] = {};
    // Calls on a refused writer must do no harm: the file has to remain at 0 bytes after both.
    w.writeRow(row);
    w.close();
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
  }
}

// Here the file itself cannot be created, unlike the refused formats above, where an empty one is
// left.
TEST(BmpWriterOpenTest, AFolderThatDoesNotExistLeavesTheWriterClosed) {
  BmpWriter w;
  w.open("/nonexistent-folder/x.bmp", 1, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_FALSE(w.isOpen());
}

// "HOST:" is the working folder.
TEST_F(BmpWriterTest, AHostPathLandsInTheWorkingFolder) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path file(path_);
  // The working folder belongs to the whole process, so it is put back before the expectations
  // run; the result of close() is kept until then.
  std::filesystem::current_path(file.parent_path());
  BmpWriter w;
  w.open(("HOST:" + file.filename().string()).c_str(), 1, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF);
  std::uint32_t pixel = 0x00112233;
  w.writeRow(&pixel);
  bool closed = w.close();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(closed);
  // One 32-bit pixel needs no padding, so 4 bytes follow the header. Looking at path_ shows that
  // the prefix led to the temporary folder.
  EXPECT_EQ(std::filesystem::file_size(path_), kBmpHeaderBytes + 4u);
}

TEST(ScreenshotNameTest, DayMonthYearThenTime) {
  struct Case {
    int day, month, year, hour, minute, second;
    const char* name;
  } cases[] = {{31, 12, 2009, 23, 59, 59, "screenshot_31122009_235959"},
               {5, 3, 2010, 14, 7, 9, "screenshot_05032010_140709"}};
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_mday = c.day;
    // Undoes the offsets that screenshotName() adds back: December is 11 and 2009 is 109.
    t.tm_mon = c.month - 1;
    t.tm_year = c.year - 1900;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    char name[64];
    system::screenshotName(t, name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(ScreenshotTest, WithoutADeviceNothingIsCapturedAndTheCallFails) {
  EXPECT_FALSE(system::saveScreenshot("/nonexistent-folder/shot", system::kScreenshotBmp));
  // Kind 7 is neither format and is turned down before a path is built or a capture tried.
  EXPECT_FALSE(system::saveScreenshot("shot", 7));
}

}  // namespace
}  // namespace gfx
