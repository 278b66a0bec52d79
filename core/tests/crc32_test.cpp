#include "core/crc/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Crc32Test, CheckValueAndEmpty) {
  EXPECT_EQ(crc::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc::crc32("", 0), 0u);
  crc::Crc32 c;
  c.update("123456789", 9);
  std::uint8_t digest[4];
  c.bigEndianDigestTo(digest);
  EXPECT_EQ(digest[0], 0xCB);
  EXPECT_EQ(digest[1], 0xF4);
  EXPECT_EQ(digest[2], 0x39);
  EXPECT_EQ(digest[3], 0x26);
}

TEST(Crc32Test, MatchesZlibOnRandomUnalignedBuffers) {
  std::mt19937 rng(12345);
  std::vector<std::uint8_t> data(4096 + 8);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t len : {0u, 1u, 3u, 4u, 5u, 7u, 63u, 64u, 65u, 1000u, 4096u}) {
      std::uint32_t ours = crc::crc32(data.data() + offset, len);
      std::uint32_t theirs = static_cast<std::uint32_t>(::crc32(0, data.data() + offset, static_cast<uInt>(len)));
      ASSERT_EQ(ours, theirs) << "offset " << offset << " length " << len;
    }
  }
}

TEST(Crc32Test, PiecewiseUpdatesMatchOneCall) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(1001);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::uint32_t whole = crc::crc32(data.data(), data.size());
  for (std::size_t piece : {1u, 3u, 5u}) {
    crc::Crc32 c;
    for (std::size_t at = 0; at < data.size(); at += piece)
      c.update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(c.getValue(), whole) << "pieces of " << piece;
    EXPECT_EQ(c.getValue(), whole) << "getValue leaves the state alone";
  }
}

}  // namespace
