/*
 * Checks the CRC-32 code against its well-known check value and against zlib, which serves as the
 * reference. The two update routines are called directly, so the table version is tested even
 * where the processor would have crc32Update choose the folded one. Random data comes from fixed
 * seeds, so a failure can be repeated.
 */
#include "core/crc/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

TEST(Crc32Test, CheckValueAndEmpty) {
  EXPECT_EQ(crc::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc::crc32("", 0), 0u);
  crc::Crc32 c;
  c.update("123456789", 9);
  std::uint8_t digest[4];
  // The most significant byte goes first, so 0xCBF43926 is stored as CB F4 39 26.
  c.bigEndianDigestTo(digest);
  EXPECT_EQ(digest[0], 0xCB);
  EXPECT_EQ(digest[1], 0xF4);
  EXPECT_EQ(digest[2], 0x39);
  EXPECT_EQ(digest[3], 0x26);
}

struct Path {
  const char* name;
  // Takes and returns the raw running state: the caller starts with all ones and inverts the
  // result at the end.
  std::uint32_t (*update)(std::uint32_t, const void*, std::size_t);
  bool available;
};

// Both ways of computing, whichever the processor makes crc32Update take.
std::vector<Path> paths() {
  return {{"tables", crc::detail::crc32UpdateTables, true},
          {"folded", crc::detail::crc32UpdateFolded, crc::detail::haveFolding()}};
}

TEST(Crc32Test, EveryPathMatchesZlibOnRandomUnalignedBuffers) {
  std::mt19937 rng(12345);
  // The 16 spare bytes let the longest length, 70000, start at any offset up to 15.
  std::vector<std::uint8_t> data(70000 + 16);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (const Path& path : paths()) {
    if (!path.available) {
      std::printf("the %s path is not available on this processor\n", path.name);
      continue;
    }
    for (std::size_t offset = 0; offset < 16; ++offset) {
      // Lengths sit on and next to 8, 16, 64, 80 and 128, where code working in blocks changes
      // over to its remainder handling.
      for (std::size_t len : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u,
                              4096u, 70000u}) {
        std::uint32_t ours = ~path.update(0xFFFFFFFFu, data.data() + offset, len);
        std::uint32_t theirs = static_cast<std::uint32_t>(::crc32(0, data.data() + offset, static_cast<uInt>(len)));
        ASSERT_EQ(ours, theirs) << path.name << " offset " << offset << " length " << len;
      }
    }
    // A state carried over from earlier data, not only the initial one.
    std::uint32_t zlib = static_cast<std::uint32_t>(::crc32(0, data.data(), 100));
    zlib = static_cast<std::uint32_t>(::crc32(zlib, data.data() + 100, 5000));
    // The state is passed on uninverted between the two calls, whereas zlib takes and returns
    // finished values.
    EXPECT_EQ(~path.update(path.update(0xFFFFFFFFu, data.data(), 100), data.data() + 100, 5000), zlib) << path.name;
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
