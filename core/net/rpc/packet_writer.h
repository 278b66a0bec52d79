#pragma once

#include <cstddef>
#include <cstdint>

#include "core/net/rpc/raw_pointer.h"

namespace net::rpc {

// Writes a call: 7-bit variable-length integers, scalars most significant byte
// first. A write that does not fit writes nothing and marks the writer failed;
// a failed writer writes nothing more.
class PacketWriter {
 public:
  PacketWriter(void* bytes, std::size_t size);

  void writeVarUInt64(std::uint64_t value);
  // A presence byte (0 for null, 1 for a string), then the characters and the NUL.
  void writeString(const char* text);
  // The length as a varint, then the characters without the NUL.
  void writeLengthPrefixedString(const char* text);
  void writeBool(bool value) { writeU8(value ? 1 : 0); }
  void writeU8(std::uint8_t value);
  void writeU16(std::uint16_t value);
  void writeU32(std::uint32_t value);
  void writeI32(std::int32_t value) { writeU32(static_cast<std::uint32_t>(value)); }
  void writeFloat(float value);
  // The address in the machine's own order; refused once refuseRawPointers was called.
  void writeRawPointer(RawPointer pointer);
  void writeBytes(const void* data, std::size_t size);

  // For calls that leave the process: an address would mean nothing there.
  void refuseRawPointers() { rawPointers_ = false; }

  bool ok() const { return ok_; }
  std::uint8_t* begin() const { return begin_; }
  std::uint8_t* cursor() const { return cursor_; }
  std::uint8_t* end() const { return end_; }
  std::size_t used() const { return static_cast<std::size_t>(cursor_ - begin_); }

 private:
  std::uint8_t* reserve(std::size_t size);

  std::uint8_t* begin_;
  std::uint8_t* end_;
  std::uint8_t* cursor_;
  bool ok_ = true;
  bool rawPointers_ = true;
};

}  // namespace net::rpc
