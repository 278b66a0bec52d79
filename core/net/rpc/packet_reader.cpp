/*
 * Decodes a packet through one cursor that moves forward only when a value was read whole.
 * Fixed-size reads go through take, which checks the bounds; varints and strings do their own
 * checks because their length is known only from the bytes. Callers may read a run of values and
 * test ok() once at the end, since a failure sticks.
 */
#include "core/net/rpc/packet_reader.h"

#include <bit>
#include <cstring>

namespace net::rpc {

PacketReader::PacketReader(const void* bytes, std::size_t size, bool rawPointers)
    : begin_(static_cast<const std::uint8_t*>(bytes)),
      end_(begin_ + (bytes ? size : 0)),
      cursor_(begin_),
      rawPointers_(rawPointers) {}

const std::uint8_t* PacketReader::take(std::size_t size) {
  if (!ok_ || size > remaining()) {
    fail();
    return nullptr;
  }
  const std::uint8_t* at = cursor_;
  cursor_ += size;
  return at;
}

std::uint64_t PacketReader::readVarUInt64() {
  if (!ok_) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    if (cursor_ + i >= end_) break;
    std::uint8_t b = cursor_[i];
    // The tenth byte holds the top bit of 64 and nothing more.
    if (i == 9 && b > 1) break;
    // Low groups come first: bytes AC 02 give 0x2C + (2 << 7) = 300.
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      cursor_ += i + 1;
      return value;
    }
  }
  fail();
  return 0;
}

const char* PacketReader::readString() {
  if (!ok_ || remaining() < 1) {
    fail();
    return nullptr;
  }
  std::uint8_t presence = cursor_[0];
  if (presence == 0) {
    ++cursor_;
    return nullptr;
  }
  // The search stops at the packet's end, so an unterminated string fails. An empty string is the
  // bytes 1, 0 and yields a pointer to its NUL, not null.
  const void* nul = presence == 1 ? std::memchr(cursor_ + 1, 0, remaining() - 1) : nullptr;
  if (!nul) {
    fail();
    return nullptr;
  }
  const char* text = reinterpret_cast<const char*>(cursor_ + 1);
  cursor_ = static_cast<const std::uint8_t*>(nul) + 1;
  return text;
}

std::uint8_t PacketReader::readU8() {
  const std::uint8_t* at = take(1);
  return at ? at[0] : 0;
}

std::uint16_t PacketReader::readU16() {
  const std::uint8_t* at = take(2);
  return at ? static_cast<std::uint16_t>(at[0] << 8 | at[1]) : 0;
}

std::uint32_t PacketReader::readU32() {
  const std::uint8_t* at = take(4);
  if (!at) return 0;
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

float PacketReader::readFloat() { return std::bit_cast<float>(readU32()); }

RawPointer PacketReader::readRawPointer() {
  RawPointer pointer;
  if (!rawPointers_) {
    fail();
    return pointer;
  }
  const std::uint8_t* at = take(sizeof pointer.address);
  // Copied bytewise because the cursor may not be aligned for a pointer.
  if (at) std::memcpy(&pointer.address, at, sizeof pointer.address);
  return pointer;
}

}  // namespace net::rpc
