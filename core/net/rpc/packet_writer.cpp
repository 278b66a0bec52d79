/*
 * Encodes values into a caller's fixed block, which it neither owns nor grows. Each write ends in
 * reserve, which either moves the cursor past the whole size or marks the writer failed, so a
 * caller can write a run of values and test ok() once.
 */
#include "core/net/rpc/packet_writer.h"

#include <bit>
#include <cstring>

namespace net::rpc {

PacketWriter::PacketWriter(void* bytes, std::size_t size)
    : begin_(static_cast<std::uint8_t*>(bytes)), end_(begin_ + (bytes ? size : 0)), cursor_(begin_) {}

std::uint8_t* PacketWriter::reserve(std::size_t size) {
  // Compares with the space left instead of adding to the cursor, so a huge size cannot overflow
  // the pointer.
  if (!ok_ || size > static_cast<std::size_t>(end_ - cursor_)) {
    ok_ = false;
    return nullptr;
  }
  std::uint8_t* at = cursor_;
  cursor_ += size;
  return at;
}

void PacketWriter::writeVarUInt64(std::uint64_t value) {
  std::uint8_t bytes[10];
  std::size_t n = 0;
  // The body runs once even for 0, which takes one byte. 300 becomes AC 02: its low seven bits
  // with the continuation bit, then 2. 64 bits need at most ten bytes.
  do {
    std::uint8_t b = value & 0x7F;
    value >>= 7;
    bytes[n++] = value ? (b | 0x80) : b;
  } while (value);
  writeBytes(bytes, n);
}

void PacketWriter::writeString(const char* text) {
  if (!text) {
    writeU8(0);
    return;
  }
  std::size_t length = std::strlen(text) + 1;
  // One reservation covers the presence byte, text and NUL, so a string that does not fit leaves
  // no part behind.
  std::uint8_t* at = reserve(length + 1);
  if (!at) return;
  at[0] = 1;
  std::memcpy(at + 1, text, length);
}

void PacketWriter::writeLengthPrefixedString(const char* text) {
  // Unlike writeString, this has no form for null: text must point to a string.
  std::size_t length = std::strlen(text);
  writeVarUInt64(length);
  writeBytes(text, length);
}

void PacketWriter::writeU8(std::uint8_t value) { writeBytes(&value, 1); }

void PacketWriter::writeU16(std::uint16_t value) {
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  writeBytes(bytes, 2);
}

void PacketWriter::writeU32(std::uint32_t value) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  writeBytes(bytes, 4);
}

void PacketWriter::writeFloat(float value) { writeU32(std::bit_cast<std::uint32_t>(value)); }

void PacketWriter::writeRawPointer(RawPointer pointer) {
  if (!rawPointers_) {
    ok_ = false;
    return;
  }
  writeBytes(&pointer.address, sizeof pointer.address);
}

void PacketWriter::writeBytes(const void* data, std::size_t size) {
  std::uint8_t* at = reserve(size);
  if (at && size) std::memcpy(at, data, size);
}

}  // namespace net::rpc
