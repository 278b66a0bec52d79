#pragma once

#include <cstddef>
#include <cstdint>

// The read cursor of remote-operation packets. A read that would pass the end
// of the packet reads nothing, returns zero and marks the reader failed; a
// failed reader reads nothing more, so a decoder may read all its fields and
// check ok() once.
namespace remop {

class PacketReader {
 public:
  PacketReader(const void* data, std::size_t size);

  // 7 bits a byte, least significant group first. Fails at the end of the
  // packet or when the tenth byte still has bit 7 set.
  std::uint64_t readVarint64();
  std::uint8_t readU8();
  // Any byte but 0 is true.
  bool readBool() { return readU8() != 0; }
  std::uint32_t readU32();
  std::uint64_t readU64();
  // A 3-byte instance id, most significant first, as its key (id << 8).
  std::int32_t readInstanceKey();
  // The bytes stay in the packet; null when fewer are left.
  const std::uint8_t* readBytes(std::size_t size);

  // Fails the reader, for decoders that find a value they cannot accept.
  void fail() { ok_ = false; }
  bool ok() const { return ok_; }
  const std::uint8_t* begin() const { return begin_; }
  const std::uint8_t* end() const { return end_; }
  const std::uint8_t* position() const { return position_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - position_); }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* end_;
  const std::uint8_t* position_;
  bool ok_ = true;
};

}  // namespace remop
