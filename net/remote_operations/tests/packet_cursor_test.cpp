// The read cursor, the counted strings and the length-prefixed texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/net/rpc/packet_writer.h"
#include "net/remote_operations/packet_reader.h"
#include "net/remote_operations/shared_block.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using remop::PacketReader;

TEST(PacketCursorTest, VarintsReadBackFromTheirEncodings) {
  struct Case {
    std::uint64_t value;
    std::size_t bytes;
  };
  // Each byte carries 7 bits of the value. 127 fits in one byte and 128 needs two; 1 << 35 has 36
  // significant bits and takes 6, and the full 64 bits take 10.
  const Case cases[] = {{0, 1}, {127, 1}, {128, 2}, {1ull << 35, 6}, {~0ull, 10}};
  for (const Case& c : cases) {
    Bytes buffer(16);
    net::rpc::PacketWriter writer(buffer.data(), buffer.size());
    writer.writeVarUInt64(c.value);
    ASSERT_EQ(writer.used(), c.bytes) << c.value;
    buffer.resize(writer.used());
    PacketReader reader(buffer.data(), buffer.size());
    EXPECT_EQ(reader.readVarint64(), c.value);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

// The first three inputs end while another byte is still expected. The last has ten bytes with the
// continuation bit set, one more than a 64-bit value can use. A failure gives 0 and leaves the
// position at the start.
TEST(PacketCursorTest, CutOrOverlongVarintsFailWithoutMoving) {
  const Bytes cases[] = {
      {},
      {0x80},
      {0xFF, 0xFF, 0xFF},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},  // 11 bytes
  };
  for (const Bytes& c : cases) {
    const Bytes exact(c);
    PacketReader reader(exact.data(), exact.size());
    EXPECT_EQ(reader.readVarint64(), 0u);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.position(), reader.begin());
    // A failed reader reads nothing more.
    EXPECT_EQ(reader.readU8(), 0u);
  }
}

TEST(PacketCursorTest, ScalarsAreBigEndianAndStopAtTheEnd) {
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x10, 0x02, 0xAA};
  PacketReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.readU64(), 0x0102030405060708ull);
  // After the 8 bytes of the integer, the id 00 00 10 is read as 16 and shifted up by 8 to the key
  // 0x1000. The byte 02 counts as true, which leaves one byte: too few for readU32, which gives 0
  // and consumes nothing.
  EXPECT_EQ(reader.readInstanceKey(), 0x1000);
  EXPECT_TRUE(reader.readBool());
  EXPECT_EQ(reader.remaining(), 1u);
  EXPECT_EQ(reader.readU32(), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.remaining(), 1u);
}

TEST(PacketCursorTest, CountedStringsRoundTripAndRefuseALengthPastTheEnd) {
  const mem::PoolRef pool = mem::getSystemDefaultPool();
  remop::SharedBlock empty;
  EXPECT_STREQ(empty.c_str(), "");
  std::uint8_t buffer[16];
  net::rpc::PacketWriter writer(buffer, sizeof buffer);
  empty.writeTo(writer);
  writer.writeLengthPrefixedString("");
  EXPECT_EQ(Bytes(buffer, buffer + writer.used()), (Bytes{0x00, 0x00}));

  remop::SharedBlock text;
  ASSERT_TRUE(text.assignString("error", pool));
  // The copy shares the block. Assigning to text gives it a new block, so the copy still reads
  // "error".
  remop::SharedBlock copy = text;
  text.assignString("later", pool);
  EXPECT_STREQ(copy.c_str(), "error");
  EXPECT_TRUE(copy < text);
  EXPECT_FALSE(text < copy);

  // The second text announces 5 characters but has 3, so reading it fails and the handle keeps the
  // first text.
  const Bytes wire = {0x05, 'e', 'r', 'r', 'o', 'r', 0x05, 'c', 'u', 't'};
  PacketReader reader(wire.data(), wire.size());
  remop::SharedBlock read;
  ASSERT_TRUE(read.readFrom(reader, pool));
  EXPECT_STREQ(read.c_str(), "error");
  EXPECT_EQ(read.length(), 5u);
  EXPECT_FALSE(read.readFrom(reader, pool));
  EXPECT_FALSE(reader.ok());
  EXPECT_STREQ(read.c_str(), "error");
}

}  // namespace
