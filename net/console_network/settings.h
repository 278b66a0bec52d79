#pragma once

#include <cstdint>

// The console-network system: registered message servers and clients over
// TCP, each message arriving whole.
namespace con {

// Bits of SETTINGS::flags.
inline constexpr std::uint32_t kFlagValid = 0x01;
inline constexpr std::uint32_t kFlagByName = 0x02;
inline constexpr std::uint32_t kFlagByAddress = 0x04;
inline constexpr std::uint32_t kFlagMayConnect = 0x08;
inline constexpr std::uint32_t kFlagMaxMessage = 0x20;  // maxMessage is given

inline constexpr std::uint32_t kTransportTcpIp = 0;
inline constexpr std::uint32_t kRoleServer = 0;
inline constexpr std::uint32_t kRoleClient = 1;
inline constexpr std::uint32_t kDefaultMaxMessage = 1024;

// Results of the send and disconnect operations.
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kBadClientIndex = 2;
inline constexpr std::int32_t kNoLink = 4;
inline constexpr std::int32_t kNoClient = 8;

// How to reach a server, or where a client came from; copied by value.
struct SETTINGS {
  std::uint32_t flags = 0;
  std::uint32_t transport = kTransportTcpIp;
  std::uint32_t role = kRoleServer;
  char hostName[256] = {};
  std::uint32_t address = 0;  // IPv4, network byte order
  std::uint32_t port = 0;     // the low 16 bits are used
  std::uint32_t maxMessage = 0;

  // Field by field, the host names ignoring ASCII case.
  bool equals(const SETTINGS& other) const;
};
static_assert(sizeof(SETTINGS) == 280);

}  // namespace con
