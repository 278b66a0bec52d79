#pragma once

#include <cstddef>
#include <cstdint>

#include "core/net/rpc/raw_pointer.h"

namespace net::rpc {

// Reads what PacketWriter wrote, never past its end: a read that runs out of
// bytes or meets a malformed value returns zero (or null), consumes nothing and
// marks the reader failed; a failed reader reads nothing more.
class PacketReader {
 public:
  // Raw pointers are accepted only from the process's own records.
  PacketReader(const void* bytes, std::size_t size, bool rawPointers = false);

  // At most 10 bytes; a longer or overflowing value fails.
  std::uint64_t readVarUInt64();
  // Null for a null string; otherwise points into the packet.
  const char* readString();
  // Any byte but 0 is true.
  bool readBool() { return readU8() != 0; }
  std::uint8_t readU8();
  std::uint16_t readU16();
  std::uint32_t readU32();
  std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
  float readFloat();
  RawPointer readRawPointer();

  bool ok() const { return ok_; }
  const std::uint8_t* begin() const { return begin_; }
  const std::uint8_t* cursor() const { return cursor_; }
  const std::uint8_t* end() const { return end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }

 private:
  const std::uint8_t* take(std::size_t size);
  void fail() { ok_ = false; }

  const std::uint8_t* begin_;
  const std::uint8_t* end_;
  const std::uint8_t* cursor_;
  bool ok_ = true;
  bool rawPointers_;
};

}  // namespace net::rpc
