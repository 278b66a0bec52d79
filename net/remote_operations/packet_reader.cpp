/*
 * Decodes big-endian integers and 7-bit-group varints from a byte range that the caller keeps
 * alive. The fixed-width reads go through readBytes, which checks the bounds and moves the cursor;
 * readVarint64 scans with a cursor of its own and commits it only on success.
 */
#include "net/remote_operations/packet_reader.h"

namespace remop {

namespace {
constexpr int kMaxVarintBytes = 10;
}

PacketReader::PacketReader(const void* data, std::size_t size)
    : begin_(static_cast<const std::uint8_t*>(data)), end_(begin_ + (data ? size : 0)), position_(begin_) {}

std::uint64_t PacketReader::readVarint64() {
  if (!ok_) return 0;
  std::uint64_t value = 0;
  const std::uint8_t* at = position_;
  for (int i = 0; i < kMaxVarintBytes && at != end_; ++i) {
    const std::uint8_t byte = *at++;
    // Bytes AC 02 give 0x2C | 2 << 7 = 300. The tenth byte is shifted by 63, so only its lowest
    // bit reaches the value.
    value |= std::uint64_t(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) {
      position_ = at;
      return value;
    }
  }
  ok_ = false;
  return 0;
}

const std::uint8_t* PacketReader::readBytes(std::size_t size) {
  if (!ok_ || size > remaining()) {
    ok_ = false;
    return nullptr;
  }
  const std::uint8_t* at = position_;
  position_ += size;
  return at;
}

std::uint8_t PacketReader::readU8() {
  const std::uint8_t* at = readBytes(1);
  return at ? at[0] : 0;
}

std::uint32_t PacketReader::readU32() {
  const std::uint8_t* at = readBytes(4);
  if (!at) return 0;
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint64_t PacketReader::readU64() {
  const std::uint8_t* at = readBytes(8);
  if (!at) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | at[i];
  return value;
}

std::int32_t PacketReader::readInstanceKey() {
  const std::uint8_t* at = readBytes(3);
  if (!at) return 0;
  // Bytes 00 00 05 give the key 0x500; a first byte of 0x80 or more makes the key negative.
  return static_cast<std::int32_t>(std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8);
}

}  // namespace remop
