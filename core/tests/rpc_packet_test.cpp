/*
 * Pins the bytes that PacketWriter produces and PacketReader takes back, and how both behave when
 * space or input runs out. The tests encode values into a temporary array, compare the result with
 * literal bytes and read it back. Both classes remember a failure, which ok() reports: after the
 * first one nothing more is written or read. Callers can therefore make a row of calls and check
 * once at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/net/rpc/packet_reader.h"
#include "core/net/rpc/packet_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using net::rpc::PacketReader;
using net::rpc::PacketWriter;

// Returns only the bytes that were written. Data longer than the capacity fails the check here, so
// longer data needs a larger one. The check is an EXPECT because a gtest ASSERT cannot be used in
// a function that returns a value.
template <typename Write>
Bytes encode(Write write, std::size_t capacity = 64) {
  Bytes out(capacity);
  PacketWriter w(out.data(), out.size());
  write(w);
  EXPECT_TRUE(w.ok());
  out.resize(w.used());
  return out;
}

// Each byte carries 7 bits, lowest first, and its top bit says that more follow. 300 is 2 * 128 +
// 44, so it becomes 0x2C with the top bit set, 0xAC, and then 0x02. The pairs 127 and 128, 16383
// and 16384 sit where the encoding grows by a byte.
TEST(RpcPacketTest, VarUIntKnownEncodingsAndRoundTrip) {
  struct Case {
    std::uint64_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {~0ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const Case& c : cases) {
    Bytes got = encode([&](PacketWriter& w) { w.writeVarUInt64(c.value); });
    EXPECT_EQ(got, c.bytes) << c.value;
    PacketReader r(got.data(), got.size());
    EXPECT_EQ(r.readVarUInt64(), c.value);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
  }
}

// Values follow each other without padding, 21 bytes in all. Negative integers go out in two's
// complement and floats as their IEEE bit pattern, so reading them back can be compared exactly:
// -2.5 is C0 20 00 00.
TEST(RpcPacketTest, ScalarsAreBigEndian) {
  Bytes got = encode([](PacketWriter& w) {
    w.writeU32(0x01020304u);
    w.writeI32(-2);
    w.writeU16(0xBEEF);
    w.writeU8(0x7A);
    w.writeBool(true);
    w.writeBool(false);
    w.writeFloat(1.0f);
    w.writeFloat(-2.5f);  // sign 1, exponent 128, mantissa 0x200000
  });
  const Bytes want = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0xBE, 0xEF, 0x7A,
                      0x01, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00};
  EXPECT_EQ(got, want);

  PacketReader r(got.data(), got.size());
  EXPECT_EQ(r.readU32(), 0x01020304u);
  EXPECT_EQ(r.readI32(), -2);
  EXPECT_EQ(r.readU16(), 0xBEEF);
  EXPECT_EQ(r.readU8(), 0x7A);
  EXPECT_TRUE(r.readBool());
  EXPECT_FALSE(r.readBool());
  EXPECT_EQ(r.readFloat(), 1.0f);
  EXPECT_EQ(r.readFloat(), -2.5f);
  EXPECT_TRUE(r.ok());
}

TEST(RpcPacketTest, AnyNonZeroByteReadsAsTrue) {
  const std::uint8_t byte = 0x5C;
  PacketReader r(&byte, 1);
  EXPECT_TRUE(r.readBool());
}

// Null is the single byte 0. A string that is present is a 1, its characters and a NUL, so the
// empty one takes two bytes and stays distinct from null.
TEST(RpcPacketTest, NullAndEmptyStringsDiffer) {
  Bytes got = encode([](PacketWriter& w) {
    w.writeString(nullptr);
    w.writeString("");
    w.writeString("ab");
  });
  EXPECT_EQ(got, (Bytes{0x00, 0x01, 0x00, 0x01, 'a', 'b', 0x00}));
  PacketReader r(got.data(), got.size());
  EXPECT_EQ(r.readString(), nullptr);
  const char* empty = r.readString();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_STREQ(r.readString(), "ab");
  EXPECT_TRUE(r.ok());
}

TEST(RpcPacketTest, LengthPrefixedStringsCarryNoTerminator) {
  EXPECT_EQ(encode([](PacketWriter& w) { w.writeLengthPrefixedString(""); }), Bytes{0x00});
  EXPECT_EQ(encode([](PacketWriter& w) { w.writeLengthPrefixedString("error"); }),
            (Bytes{0x05, 'e', 'r', 'r', 'o', 'r'}));
  // The length is a varint, so 200 = 128 + 72 takes two bytes, 0xC8 and 0x01, and the whole takes
  // 202. That is more than encode's default capacity, hence the 256.
  const std::string long_(200, 'x');
  Bytes got = encode([&](PacketWriter& w) { w.writeLengthPrefixedString(long_.c_str()); }, 256);
  ASSERT_EQ(got.size(), 202u);
  EXPECT_EQ(got[0], 0xC8);
  EXPECT_EQ(got[1], 0x01);

  std::uint8_t small[4];
  PacketWriter w(small, sizeof small);
  w.writeLengthPrefixedString("error");
  EXPECT_FALSE(w.ok());
}

TEST(RpcPacketTest, WriterThatRunsOutWritesNothingMore) {
  std::uint8_t out[6] = {};
  std::memset(out, 0xEE, sizeof out);
  // The writer is told of 5 of the 6 bytes, which leaves the last one as a guard. After the u32
  // one byte is free, and the u16 must fail without putting its first half there.
  PacketWriter w(out, 5);
  w.writeU32(0x11223344u);
  w.writeU16(0x5566);  // does not fit: nothing of it is written
  EXPECT_FALSE(w.ok());
  w.writeU8(0x77);  // would fit, but the writer has failed
  EXPECT_EQ(w.used(), 4u);
  EXPECT_EQ(out[4], 0xEE);
  EXPECT_EQ(out[5], 0xEE);

  // The string needs 5 bytes: presence byte, three characters and NUL. It is written whole or not
  // at all, so used() stays 0.
  PacketWriter s(out, 3);
  s.writeString("abc");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.used(), 0u);

  // A null buffer counts as having no room, whatever size is given with it.
  PacketWriter none(nullptr, 100);
  none.writeU8(1);
  EXPECT_FALSE(none.ok());
}

// Each read of a malformed input gives zero (or null).
bool varintGivesZero(PacketReader& r) { return r.readVarUInt64() == 0; }
bool u32GivesZero(PacketReader& r) { return r.readU32() == 0; }
bool u16GivesZero(PacketReader& r) { return r.readU16() == 0; }
bool u8GivesZero(PacketReader& r) { return r.readU8() == 0; }
bool stringGivesNull(PacketReader& r) { return r.readString() == nullptr; }
bool floatGivesZero(PacketReader& r) { return r.readFloat() == 0.0f; }

// A failed read leaves the cursor where it was, even when its first bytes were good, as with the
// string that lacks its NUL. In the varint above 64 bits, nine bytes already carry 63 bits, so the
// tenth may add only one, and 0x02 is too much.
TEST(RpcPacketTest, MalformedInputFailsAndStopsReading) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool (*read)(PacketReader&);
  };
  const Case cases[] = {
      {"empty varint", {}, varintGivesZero},
      {"varint without end", {0x80, 0x80}, varintGivesZero},
      {"varint of 11 bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, varintGivesZero},
      {"varint above 64 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, varintGivesZero},
      {"short u32", {0x01, 0x02, 0x03}, u32GivesZero},
      {"short u16", {0x01}, u16GivesZero},
      {"no u8", {}, u8GivesZero},
      {"no presence byte", {}, stringGivesNull},
      {"string without NUL", {0x01, 'a', 'b'}, stringGivesNull},
      {"bad presence byte", {0x02, 'a', 0x00}, stringGivesNull},
      {"short float", {0x3F, 0x80}, floatGivesZero},
  };
  for (const Case& c : cases) {
    // An empty vector's data() may be null, so the reader has to cope with a null pointer of
    // length 0.
    PacketReader r(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(c.read(r)) << c.what;
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.cursor(), r.begin()) << c.what;
  }

  const std::uint8_t byte = 0x01;
  PacketReader r(&byte, 1);
  // Needs two bytes and fails with one. The byte is still unread, but the next read gives 0 and
  // not 1.
  r.readU16();
  EXPECT_EQ(r.readU8(), 0u);  // a failed reader reads nothing more
  EXPECT_FALSE(r.ok());
}

// An address means something only in the process that wrote it. A reader therefore refuses raw
// pointers, giving null and failing, unless its third argument is true. A writer refuses them
// after refuseRawPointers, and then writes nothing.
TEST(RpcPacketTest, RawPointersStayInsideTheProcess) {
  int target = 0;
  Bytes got = encode([&](PacketWriter& w) { w.writeRawPointer({&target}); });
  ASSERT_EQ(got.size(), sizeof(void*));

  PacketReader local(got.data(), got.size(), true);
  EXPECT_EQ(local.readRawPointer().as<int>(), &target);
  EXPECT_TRUE(local.ok());

  PacketReader peer(got.data(), got.size());
  EXPECT_EQ(peer.readRawPointer().address, nullptr);
  EXPECT_FALSE(peer.ok());

  std::uint8_t out[16];
  PacketWriter w(out, sizeof out);
  w.refuseRawPointers();
  w.writeRawPointer({&target});
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.used(), 0u);
}

}  // namespace
