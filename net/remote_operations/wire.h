#pragma once

#include <cstdint>

#include "core/net/rpc/packet_writer.h"

// The framing of remote-operation packets. Every packet starts with a 4-byte
// header: the operation code, then the 24-bit request id, most significant
// byte first. Instance ids are 3 bytes, most significant first; in memory an
// object carries its id as the key id << 8.
namespace remop::wire {

enum Operation : std::uint8_t {
  kReply = 0,        // status byte; 0: the result, else an error text
  kErrorNotice = 1,  // an error text, read and dropped
  kCall = 2,         // instance id, method index, arguments
  kOneWayCall = 3,   // as a call, never answered
  kRelease = 4,      // instance id, count as a varint
};

inline constexpr std::uint32_t kRequestIdMask = 0xFFFFFF;
inline constexpr std::int32_t kKeyMask = ~0xFF;
inline constexpr unsigned kCallHeaderSize = 8;
// Status of a call that failed on the peer, or whose session closed.
inline constexpr std::int32_t kStatusFailed = 3;

inline void writeHeader(net::rpc::PacketWriter& writer, Operation operation, std::uint32_t requestId) {
  writer.writeU32(std::uint32_t(operation) << 24 | (requestId & kRequestIdMask));
}

inline void writeInstanceId(net::rpc::PacketWriter& writer, std::int32_t key) {
  const auto k = static_cast<std::uint32_t>(key);
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(k >> 24), static_cast<std::uint8_t>(k >> 16),
                                 static_cast<std::uint8_t>(k >> 8)};
  writer.writeBytes(bytes, 3);
}

inline void writeU64(net::rpc::PacketWriter& writer, std::uint64_t value) {
  writer.writeU32(static_cast<std::uint32_t>(value >> 32));
  writer.writeU32(static_cast<std::uint32_t>(value));
}

}  // namespace remop::wire
