/*
 * Checks the byte-level functions under the archive format: directory scrambling, block decoding,
 * filters and the header. Most tests walk a table of small hand-made inputs and compare whole byte
 * vectors. Output buffers are filled with 0xEE beforehand, so a byte the decoder missed, or one
 * written past the block, shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "fs/archive/archive_format.h"
#include "fs/archive/block_codec.h"

namespace {

namespace ga = fs::async::gamearchive;
using Bytes = std::vector<std::uint8_t>;

Bytes iota(std::size_t n) {
  Bytes b(n);
  // Counts 1, 2, 3 and so on, wrapping from 255 to 0. The short blocks of 10 and 16 bytes
  // therefore hold neither 0x7E nor 0xAA, the escapes used below, and can be stored as plain
  // literals.
  std::iota(b.begin(), b.end(), std::uint8_t(1));
  return b;
}

TEST(ScrambleTest, ScramblingTwiceGivesTheBytesBack) {
  for (std::uint32_t n : {0u, 1u, 7u, 4096u}) {
    Bytes original = iota(n), b = original;
    ga::descrambleDirectory(b.data(), n);
    // An empty block cannot differ from itself, and no change is demanded of a single byte.
    if (n > 1) {
      EXPECT_NE(b, original);
    }
    ga::descrambleDirectory(b.data(), n);
    EXPECT_EQ(b, original) << n;
  }
}

TEST(ScrambleTest, TheStreamDependsOnlyOnTheLength) {
  // All three start as zeros, so a difference in the results can come only from the length.
  Bytes a(64, 0), b(64, 0), c(65, 0);
  ga::descrambleDirectory(a.data(), 64);
  ga::descrambleDirectory(b.data(), 64);
  ga::descrambleDirectory(c.data(), 65);
  EXPECT_EQ(a, b);
  // Cut to 64 bytes because vectors of unequal size would differ whatever they held.
  EXPECT_NE(a, Bytes(c.begin(), c.begin() + 64));
}

struct DecodeCase {
  std::uint32_t kind;
  Bytes stored;
  Bytes decoded;
};

Bytes withPrefix(Bytes prefix, std::size_t copies, std::uint8_t repeat) {
  prefix.insert(prefix.end(), copies, repeat);
  return prefix;
}

TEST(DecodeBlockTest, DecodesEachKind) {
  // Despite its name run128 holds 256 bytes: 128 literals and the copy of them made by the last
  // check of this test.
  Bytes ten = iota(10), run128(256, 0x55);
  Bytes fromTenBack = ten;
  fromTenBack.insert(fromTenBack.end(), ten.begin(), ten.begin() + 4);
  Bytes var = Bytes(128, 0x55);
  var.push_back(0x7E);
  var.insert(var.end(), {0x81, 0x00, 0x81, 0x00});
  Bytes sixteen = iota(16), fixedBack = sixteen;
  fixedBack.insert(fixedBack.end(), sixteen.begin(), sixteen.begin() + 3);
  // The first byte names the escape and gives no output. After 16 literals, 0xAA 0x03 0x10 0x00
  // copies 3 bytes from 16 back, the distance being two bytes, low byte first; that appends 1, 2,
  // 3.
  Bytes fixedStored = {0xAA};
  fixedStored.insert(fixedStored.end(), sixteen.begin(), sixteen.end());
  fixedStored.insert(fixedStored.end(), {0xAA, 0x03, 0x10, 0x00});
  // Same scheme with escape 0x7E, but length and distance are variable-length numbers: 4 bytes
  // from 10 back appends 1, 2, 3, 4.
  Bytes varStored = {0x7E};
  varStored.insert(varStored.end(), ten.begin(), ten.end());
  varStored.insert(varStored.end(), {0x7E, 0x04, 0x0A});
  // In run-length input a byte above 0xC0 holds a count in its low six bits and the value follows:
  // 0xC3 0x41 gives three 0x41, and 0xFF 0x00 gives 63 zeros. 0xC0 alone stands for itself, while
  // a single 0xC5 has to be stored as a run of one. In both dictionary kinds the escape followed
  // by 0x00 yields the escape byte itself.
  const DecodeCase cases[] = {
      {ga::kDecodeCopy, {1, 2, 3}, {1, 2, 3}},
      {ga::kDecodeRunLength, {0xC3, 0x41}, {0x41, 0x41, 0x41}},
      {ga::kDecodeRunLength, {0xC0}, {0xC0}},
      {ga::kDecodeRunLength, {0xC1, 0xC5}, {0xC5}},
      {ga::kDecodeRunLength, {0x01, 0xFF, 0x00}, withPrefix({0x01}, 63, 0x00)},
      {ga::kDecodeVarDictionary, {0x7E, 0x7E, 0x00}, {0x7E}},
      {ga::kDecodeVarDictionary, varStored, fromTenBack},
      {ga::kDecodeVarDictionary, withPrefix({0x7E}, 128, 0x55), Bytes(128, 0x55)},
      {ga::kDecodeFixedDictionary, {0xAA, 0xAA, 0x00}, {0xAA}},
      {ga::kDecodeFixedDictionary, fixedStored, fixedBack},
  };
  for (const DecodeCase& c : cases) {
    Bytes out(c.decoded.size(), 0xEE);
    EXPECT_TRUE(ga::decodeBlock(c.kind, out.data(), static_cast<std::uint32_t>(out.size()), c.stored.data(),
                                static_cast<std::uint32_t>(c.stored.size())))
        << "kind " << c.kind;
    EXPECT_EQ(out, c.decoded) << "kind " << c.kind;
  }
  // 128 bytes copied from 128 back, the 0x81 0x00 numbers of the variable-length dictionary.
  Bytes stored = withPrefix({0x7E}, 128, 0x55);
  // 0x81 0x00 is 1 * 128 + 0 = 128, given once as the length and once as the distance.
  stored.insert(stored.end(), {0x7E, 0x81, 0x00, 0x81, 0x00});
  Bytes out(256);
  ASSERT_TRUE(ga::decodeBlock(ga::kDecodeVarDictionary, out.data(), 256, stored.data(),
                              static_cast<std::uint32_t>(stored.size())));
  EXPECT_EQ(out, run128);
}

TEST(DecodeBlockTest, VariableLengthNumbers) {
  // Each byte adds seven bits, high group first, and a set top bit says another byte follows: 0x81
  // 0x80 0x00 is 1 * 16384. Leading 0x80 bytes add only zeros, so 0x80 0x80 0x80 0x05 is still 5.
  struct Case {
    Bytes number;
    std::uint32_t value;
  } cases[] = {{{0x7F}, 127}, {{0x81, 0x00}, 128}, {{0x81, 0x80, 0x00}, 16384}, {{0x80, 0x80, 0x80, 0x05}, 5}};
  for (const Case& c : cases) {
    // A copy of `value` bytes from `value` back, after `value` literal bytes.
    Bytes stored = withPrefix({0x7E}, c.value, 0x33);
    stored.push_back(0x7E);
    // With length and distance both equal to the literals written so far, the copy starts at the
    // first byte and fills the block exactly, without overlapping itself.
    stored.insert(stored.end(), c.number.begin(), c.number.end());
    stored.insert(stored.end(), c.number.begin(), c.number.end());
    Bytes out(2 * c.value);
    EXPECT_TRUE(ga::decodeBlock(ga::kDecodeVarDictionary, out.data(), 2 * c.value, stored.data(),
                                static_cast<std::uint32_t>(stored.size())))
        << c.value;
    EXPECT_EQ(out, Bytes(2 * c.value, 0x33));
  }
}

TEST(DecodeBlockTest, MalformedInputIsRefused) {
  // Each input breaks one rule. 0xC5 asks for five bytes in a block of four; a copy of 2 from 1
  // back would read bytes it is still writing; 0x80 0x00 spells a length of zero in two bytes,
  // unlike the lone 0x00 that means a literal escape.
  const struct Case {
    const char* what;
    std::uint32_t kind;
    Bytes stored;
    std::uint32_t decodedSize;
  } cases[] = {
      {"unknown kind", 4, {1}, 1},
      {"copy of another size", ga::kDecodeCopy, {1, 2}, 3},
      {"run without its value", ga::kDecodeRunLength, {0x41, 0xC3}, 4},
      {"run past the block", ga::kDecodeRunLength, {0xC5, 0x41}, 4},
      {"input left over", ga::kDecodeRunLength, {0x41, 0x42}, 1},
      {"output short", ga::kDecodeRunLength, {0x41}, 2},
      {"escape at the end", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x7E}, 1},
      {"number cut off", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x7E, 0x01, 0x81}, 2},
      {"fourth byte with its top bit", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x7E, 0x81, 0x80, 0x80, 0x80, 0x01}, 9},
      {"distance before the block", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x7E, 0x01, 0x02}, 2},
      {"copy overlapping itself", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x42, 0x7E, 0x02, 0x01}, 4},
      {"copy of nothing", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x7E, 0x80, 0x00, 0x01}, 1},
      {"copy past the block", ga::kDecodeVarDictionary, {0x7E, 0x41, 0x42, 0x7E, 0x02, 0x02}, 3},
      {"distance cut off", ga::kDecodeFixedDictionary, {0xAA, 0x41, 0xAA, 0x01, 0x01}, 2},
      {"distance zero", ga::kDecodeFixedDictionary, {0xAA, 0x41, 0xAA, 0x01, 0x00, 0x00}, 2},
      {"fixed distance before the block", ga::kDecodeFixedDictionary, {0xAA, 0x41, 0xAA, 0x01, 0x02, 0x00}, 2},
      {"nothing to decode from", ga::kDecodeFixedDictionary, {}, 1},
  };
  for (const Case& c : cases) {
    // The 16 extra bytes are a guard zone behind the block.
    Bytes out(c.decodedSize + 16, 0xEE);
    EXPECT_FALSE(ga::decodeBlock(c.kind, out.data(), c.decodedSize, c.stored.data(),
                                 static_cast<std::uint32_t>(c.stored.size())))
        << c.what;
    // Nothing is written past the block, whatever the input says.
    EXPECT_EQ(Bytes(out.begin() + c.decodedSize, out.end()), Bytes(16, 0xEE)) << c.what;
  }
}

TEST(ApplyFilterTest, EachFilter) {
  const std::uint8_t key[] = {0x0F, 0xF0};
  // The key repeats along the data: the third byte meets 0x0F again, and 0xFF ^ 0x0F = 0xF0.
  // Swapping pairs leaves the odd last byte where it is.
  const struct Case {
    std::uint32_t kind;
    Bytes in;
    Bytes out;
  } cases[] = {
      {ga::kFilterInvert, {0x00, 0xFF, 0x5A}, {0xFF, 0x00, 0xA5}},
      {ga::kFilterSwapPairs, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}},
      {ga::kFilterReverse, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {ga::kFilterReverse, {9}, {9}},
      {ga::kFilterXorKey, {0x00, 0x00, 0xFF}, {0x0F, 0xF0, 0xF0}},
  };
  for (const Case& c : cases) {
    Bytes b = c.in;
    ASSERT_TRUE(ga::applyFilter(c.kind, b.data(), static_cast<std::uint32_t>(b.size()), key, 2));
    EXPECT_EQ(b, c.out) << "kind " << c.kind;
    ga::applyFilter(c.kind, b.data(), static_cast<std::uint32_t>(b.size()), key, 2);
    EXPECT_EQ(b, c.in) << "kind " << c.kind << " is its own inverse";
  }
  Bytes b = {1};
  EXPECT_FALSE(ga::applyFilter(ga::kFilterKinds, b.data(), 1, key, 2));
  // An empty key leaves the XOR nothing to repeat, so it is refused.
  EXPECT_FALSE(ga::applyFilter(ga::kFilterXorKey, b.data(), 1, key, 0));
}

TEST(ArchiveHeaderTest, MagicVersionAndUnit) {
  ga::ArchiveHeader h;
  h.blockUnit = 512;
  h.directorySize = 100;
  std::uint8_t raw[ga::kHeaderSize];
  ga::writeHeader(h, raw);
  ga::ArchiveHeader read;
  EXPECT_EQ(ga::readHeader(raw, &read), ga::LoadError::kLoaded);
  EXPECT_EQ(read.directorySize, 100u);
  std::uint8_t bad[ga::kHeaderSize];
  // Every bad header starts from a fresh copy of the good one, so a single field is wrong and the
  // error can only come from that field.
  std::copy(raw, raw + ga::kHeaderSize, bad);
  bad[0] = 'J';
  EXPECT_EQ(ga::readHeader(bad, &read), ga::LoadError::kBadMagic);
  std::copy(raw, raw + ga::kHeaderSize, bad);
  bad[4] = 4;
  EXPECT_EQ(ga::readHeader(bad, &read), ga::LoadError::kBadVersion);
  std::copy(raw, raw + ga::kHeaderSize, bad);
  ga::writeU32(bad + 0x14, 0);
  EXPECT_EQ(ga::readHeader(bad, &read), ga::LoadError::kBadHeader);
}

}  // namespace
